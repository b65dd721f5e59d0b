/*
 * Reads that fill a whole buffer, and a reader over memory whose position may pass the end.
 */
#include "archive/reader.h"

#include <string.h>

namespace lumo {

bool ReadExactly(ArchiveReader& reader, void* buffer, size_t n) {
  uint8_t* to = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    int64_t got = reader.Read(to + done, n - done);
    // A return of 0 (the end) or -1 (a failure) ends with false; a short read just loops again.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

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
  // Past the end gives 0, not an error: with size 10, a read at position 12 delivers nothing.
  if (position_ >= static_cast<int64_t>(size_)) return 0;
  size_t left = size_ - static_cast<size_t>(position_);
  if (n > left) n = left;
  memcpy(buffer, data_ + position_, n);
  position_ += static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

}  // namespace lumo
