#include "archive/inflate_whole.h"

#include <limits.h>
#include <stdlib.h>
#include <zlib.h>

namespace lumo {

namespace {

// Doubles the buffer; frees it and gives null when memory runs out.
uint8_t* Grow(uint8_t* buffer, size_t* capacity) {
  void* bigger = *capacity <= SIZE_MAX / 2 ? realloc(buffer, *capacity * 2) : nullptr;
  if (!bigger) {
    free(buffer);
    return nullptr;
  }
  *capacity *= 2;
  return static_cast<uint8_t*>(bigger);
}

}  // namespace

uint8_t* InflateWhole(const void* data, size_t size, size_t* outSize) {
  if (size > UINT_MAX) return nullptr;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return nullptr;
  zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
  zs.avail_in = static_cast<uInt>(size);
  size_t capacity = 4 * size + 64, used = 0;
  uint8_t* out = static_cast<uint8_t*>(malloc(capacity));
  int rc = Z_OK;
  while (out) {
    zs.next_out = out + used;
    zs.avail_out = static_cast<uInt>(capacity - used < UINT_MAX ? capacity - used : UINT_MAX);
    uInt offered = zs.avail_out;
    rc = inflate(&zs, Z_NO_FLUSH);
    used += offered - zs.avail_out;
    // Anything but "more room needed" ends the loop; Z_NEED_DICT counts as damage.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (zs.avail_out != 0) break;  // room left over, yet no end: the stream is cut short
    if (used == capacity) out = Grow(out, &capacity);
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    free(out);
    return nullptr;
  }
  *outSize = used;
  return out;
}

}  // namespace lumo
