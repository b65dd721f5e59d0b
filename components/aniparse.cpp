#include "components/aniparse.h"

#include <cstring>

namespace aniparse {

bool IdentifierIs(const uint8_t id[4], const char* tag) {
  char text[5];
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if (id[i] > 0x20) text[n++] = static_cast<char>(id[i]);
  text[n] = 0;
  return std::strstr(text, tag) != nullptr;
}

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A byte reader with the semantics of an exact stream read: what is there is taken (up to the
// room given), and asking for more than is left is an error.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Left() const { return pos_ < size_ ? size_ - pos_ : 0; }
  const uint8_t* Here() const { return data_ + pos_; }

  // Reads `count` bytes, storing the first `room` of them at `dst` (dst may be null).
  bool Read(void* dst, size_t room, int64_t count) {
    if (count == 0) return true;
    if (count < 0) return false;
    size_t take = Left();
    if (static_cast<uint64_t>(count) < take) take = static_cast<size_t>(count);
    if (dst && room) std::memcpy(dst, data_ + pos_, take < room ? take : room);
    pos_ += take;
    return static_cast<uint64_t>(take) == static_cast<uint64_t>(count);
  }

  struct Chunk {
    uint8_t id[4];
    int32_t size;
  };
  bool ReadChunk(Chunk& c) {
    uint8_t raw[8];
    if (!Read(raw, sizeof raw, sizeof raw)) return false;
    std::memcpy(c.id, raw, 4);
    c.size = static_cast<int32_t>(Le32(raw + 4));
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A table read stores little-endian 32-bit entries; copy through bytes so that a partial
// read leaves a partial entry, as the raw read into the table would.
bool ReadTable(Reader& r, int32_t* table, int entries, int64_t count) {
  uint8_t bytes[kTableEntries * 4];
  size_t room = static_cast<size_t>(entries) * 4;
  size_t before = r.Left();
  bool ok = r.Read(bytes, room, count);
  size_t got = before - r.Left();
  if (got > room) got = room;
  for (size_t i = 0; i < got; ++i) {
    uint32_t v = static_cast<uint32_t>(table[i / 4]);
    int shift = static_cast<int>(i % 4) * 8;
    v = (v & ~(0xFFu << shift)) | (static_cast<uint32_t>(bytes[i]) << shift);
    table[i / 4] = static_cast<int32_t>(v);
  }
  return ok;
}

int64_t Padded(int32_t size) { return static_cast<int64_t>(size) + (size & 1); }

}  // namespace

Result ReadAnimation(const uint8_t* data, size_t size, Tables& t, FrameSink& sink) {
  if (!data || size == 0) return Result::Ok;
  Reader r(data, size);
  Reader::Chunk c;
  uint8_t skip[12];

  // Outer "RIFF" header and form type: neither is tested.
  if (!r.Read(skip, sizeof skip, 12)) return Result::ReadError;
  if (!r.ReadChunk(c)) return Result::ReadError;
  if (!IdentifierIs(c.id, "anih")) {
    // Taken for the "INFO" list: its type, then two sub-chunks unless "anih" comes first.
    if (!r.Read(skip, 4, 4) || !r.ReadChunk(c)) return Result::ReadError;
    if (!IdentifierIs(c.id, "anih")) {
      if (!r.Read(nullptr, 0, Padded(c.size)) || !r.ReadChunk(c) ||
          !r.Read(nullptr, 0, Padded(c.size)) || !r.ReadChunk(c))
        return Result::ReadError;
    }
  }

  // The header, whatever size its chunk declares.
  if (!ReadTable(r, t.header, kHeaderFields, kHeaderFields * 4)) return Result::ReadError;
  for (int i = 0; i < kTableEntries; ++i) t.rates[i] = t.header[kHeaderDefaultRate];

  if (!r.ReadChunk(c)) return Result::ReadError;
  if (IdentifierIs(c.id, "rate")) {
    if (!ReadTable(r, t.rates, kTableEntries, c.size) || !r.ReadChunk(c)) return Result::ReadError;
  }
  if (IdentifierIs(c.id, "seq")) {
    if (!ReadTable(r, t.sequence, kTableEntries, c.size) || !r.ReadChunk(c))
      return Result::ReadError;
  }
  if (!IdentifierIs(c.id, "LIST")) return Result::Ok;  // no frame list: the frames stay

  if (!r.Read(skip, 4, 4)) return Result::ReadError;
  sink.ClearFrames();
  if (t.header[kHeaderFrameCount] > kMaxFrames) t.header[kHeaderFrameCount] = kMaxFrames;
  const int32_t count = t.header[kHeaderFrameCount];
  for (int32_t n = 1; n <= count; ++n) {
    if (!r.ReadChunk(c)) return Result::ReadError;
    int64_t s = c.size;
    if (s < kMinIconChunk) break;
    uint8_t dir[16];
    if (!r.Read(skip, 6, 6) || !r.Read(dir, sizeof dir, sizeof dir)) return Result::ReadError;
    const uint32_t offset = Le32(dir + 12);
    if (offset > 22) {
      if (!r.Read(nullptr, 0, static_cast<int64_t>(offset) - 22)) return Result::ReadError;
      s -= static_cast<int64_t>(offset) - 22;
    }
    // The image is used where it lies, so its size needs no area of its own.
    const uint8_t* image = r.Here();
    if (!r.Read(nullptr, 0, s - 22)) return Result::ReadError;
    sink.AddFrame(static_cast<int>(n - 1), image, static_cast<size_t>(s - 22));
  }
  sink.FramesDone();
  return Result::Ok;
}

}  // namespace aniparse
