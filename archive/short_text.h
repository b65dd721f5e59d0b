// Counted single-byte texts of at most 255 bytes, as the archive stores them: a length byte and
// that many bytes, never zero-terminated (a scrambled text may hold any byte, 0 included).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

class ShortText {
 public:
  static constexpr size_t kCapacity = 255;

  ShortText() = default;
  ShortText(const void* bytes, size_t n) { Assign(bytes, n); }

  // Keeps at most 255 bytes.
  void Assign(const void* bytes, size_t n) {
    if (n > kCapacity) n = kCapacity;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) data_[i] = b[i];
    size_ = static_cast<uint8_t>(n);
  }
  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void resize(size_t n) { size_ = static_cast<uint8_t>(n > kCapacity ? kCapacity : n); }
  uint8_t operator[](size_t i) const { return data_[i]; }
  // Clears the bytes in a way the compiler keeps (a password's copy).
  void Wipe() {
    volatile uint8_t* p = data_;
    for (size_t i = 0; i < kCapacity; ++i) p[i] = 0;
    size_ = 0;
  }
  bool Equals(const ShortText& other) const {
    if (size_ != other.size_) return false;
    for (size_t i = 0; i < size_; ++i)
      if (data_[i] != other.data_[i]) return false;
    return true;
  }

 private:
  uint8_t size_ = 0;
  uint8_t data_[kCapacity] = {};
};

// The text of a stored short-string field of fieldSize bytes (length byte first). A length byte
// above the field's capacity (fieldSize - 1) is cut to the capacity: nothing is read beyond the
// field.
ShortText FieldText(const uint8_t* field, size_t fieldSize);
template <size_t N>
ShortText FieldText(const uint8_t (&field)[N]) {
  return FieldText(field, N);
}

// Stores text into a field of fieldSize bytes: length byte, the bytes, zeros after them.
// False (field unchanged) when the text is longer than the field's capacity.
bool StoreFieldText(uint8_t* field, size_t fieldSize, const ShortText& text);
template <size_t N>
bool StoreFieldText(uint8_t (&field)[N], const ShortText& text) {
  return StoreFieldText(field, N, text);
}

}  // namespace lumo
