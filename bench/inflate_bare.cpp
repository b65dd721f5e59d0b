// The floor for the benchmark: reads a Lumo archive into memory and inflates every entry's
// stream into a memory buffer with zlib, writing nothing. Parses only what it needs.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int32_t Int32At(const std::vector<unsigned char>& b, size_t at) {
  uint32_t v = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
  return static_cast<int32_t>(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench-inflate-bare ARCHIVE\n");
    return 2;
  }
  std::vector<unsigned char> file;
  {
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
      std::perror(argv[1]);
      return 1;
    }
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
      file.resize(static_cast<size_t>(size));
      ok = std::fread(file.data(), 1, file.size(), f) == file.size();
    }
    std::fclose(f);
    if (!ok) {
      std::fprintf(stderr, "%s: cannot read\n", argv[1]);
      return 1;
    }
  }
  size_t body = 0;
  if (file.size() >= 644) {
    const unsigned char* t = &file[file.size() - 644];
    if (t[0] == 7 && std::memcmp(t + 1, "ZUBSELF", 7) == 0) body = static_cast<size_t>(Int32At(file, file.size() - 644 + 16));
  }
  if (body + 5 > file.size()) return 1;
  int32_t count = Int32At(file, body);
  size_t header = body + 5;
  std::vector<unsigned char> out(1 << 16);
  uint64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (header + 164 > file.size()) return 1;
    size_t first = body + Int32At(file, header + 132), last = body + Int32At(file, header + 16);
    if (last >= file.size() || first > last + 1) return 1;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 1;
    z.next_in = &file[first];
    z.avail_in = static_cast<uInt>(last - first + 1);
    int rc;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      total += out.size() - z.avail_out;
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
      std::fprintf(stderr, "entry %d: damaged stream\n", i + 1);
      return 1;
    }
    header = body + Int32At(file, header + 124);
  }
  std::printf("%d entries, %llu bytes inflated\n", count, static_cast<unsigned long long>(total));
  return 0;
}
