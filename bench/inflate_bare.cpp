// The floor for the benchmark: inflates every entry's stream of a Lumo archive with zlib into a
// memory buffer and writes nothing. Reads each stream in 64 KB pieces, parses only what it needs.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "archive/file_table.h"
#include "archive/trailer.h"

namespace {

int32_t Int32At(const unsigned char* b) {
  // Little-endian, whatever the host's byte order.
  uint32_t v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return static_cast<int32_t>(v);
}

bool ReadAt(FILE* f, long at, void* to, size_t n) {
  return std::fseek(f, at, SEEK_SET) == 0 && std::fread(to, 1, n, f) == n;
}

int Run(FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 1;
  long size = std::ftell(f);
  // Without a marked settings record at the file's end, the file is taken as a bare body starting
  // at 0.
  long body = 0;
  lumo::SettingsTrailer trailer;
  if (size >= static_cast<long>(lumo::kTrailerSize) &&
      ReadAt(f, size - lumo::kTrailerSize, &trailer, sizeof trailer) &&
      lumo::HasArchiveMarker(trailer))
    body = trailer.BodyStart;
  unsigned char head[4];
  if (!ReadAt(f, body, head, 4)) return 1;
  int32_t count = Int32At(head);
  // The first header follows the head; later ones are found through each header's NextHeader.
  long header = body + lumo::kFirstHeaderOffset;
  std::vector<unsigned char> in(1 << 16), out(1 << 16);
  uint64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    lumo::EntryHeader h;
    if (!ReadAt(f, header, h.bytes, sizeof h.bytes)) return 1;
    // Stream offsets in a header are relative to the body's start.
    long first = body + h.StreamFirst(), last = body + h.StreamLast();
    if (std::fseek(f, first, SEEK_SET) != 0) return 1;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 1;
    long left = last - first + 1;
    int rc = Z_OK;
    // Input is refilled only when zlib has used it all; the loop also stops when the stream's
    // bytes run out, and anything but Z_STREAM_END then counts as damage.
    while (rc == Z_OK) {
      if (z.avail_in == 0) {
        size_t want = left < static_cast<long>(in.size()) ? static_cast<size_t>(left) : in.size();
        size_t got = want ? std::fread(in.data(), 1, want, f) : 0;
        if (got == 0) break;
        left -= static_cast<long>(got);
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
      }
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      // The output buffer is overwritten on every call; only its byte count is kept.
      total += out.size() - z.avail_out;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
      std::fprintf(stderr, "entry %d: damaged stream\n", i + 1);
      return 1;
    }
    header = body + h.NextHeader();
  }
  std::printf("%d entries, %llu bytes inflated\n", count, static_cast<unsigned long long>(total));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-inflate-bare ARCHIVE\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  int rc = Run(f);
  std::fclose(f);
  return rc;
}
