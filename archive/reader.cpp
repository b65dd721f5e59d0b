#include "archive/reader.h"

#include <string.h>

namespace lumo {

bool MemoryReader::Seek(int64_t position) {
  if (position < 0) return false;
  position_ = position;  // past the end is allowed; reads there deliver nothing
  return true;
}

int64_t MemoryReader::SeekEnd() {
  position_ = static_cast<int64_t>(size_);
  return position_;
}

int64_t MemoryReader::Read(void* buffer, size_t n) {
  if (position_ >= static_cast<int64_t>(size_)) return 0;
  size_t left = size_ - static_cast<size_t>(position_);
  if (n > left) n = left;
  memcpy(buffer, data_ + position_, n);
  position_ += static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

}  // namespace lumo
