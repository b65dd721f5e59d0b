// Writes the benchmark's input files: deterministic, so every run measures the same bytes.
//   bench-gen-data big DIR     ten files of 50 MiB, compressible text and incompressible bytes
//   bench-gen-data small DIR   1,000 files of 1 to 16 KiB of text
//   bench-gen-data large DIR   one file of 512 MiB of text
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Lcg {
  uint64_t state;
  // Next returns bits 33 to 63 of the state, 31 bits, so values stay below 2^31.
  uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  }
};

const char* const kWords[] = {
    "archive", "window",  "extract", "folder",  "lamp",     "progress",    "stream", "header",
    "the",     "of",      "and",     "a",       "to",       "in",          "is",     "file",
    "data",    "zlib",    "icon",    "user",    "password", "destination", "setup",  "run",
    "after",   "about",   "web",     "cancel",  "bytes",    "record",      "table",  "entry",
    "inflate", "deflate", "window",  "message", "box",      "timer"};

// Words are joined by spaces; every twelfth word is followed by a space, a number below 100000 and
// a newline instead. The last word or number may overshoot, which the 32 reserved bytes cover
// before the resize cuts the text to exactly size.
std::vector<unsigned char> TextBlock(Lcg& rng, size_t size) {
  std::vector<unsigned char> out;
  out.reserve(size + 32);
  size_t line = 0;
  while (out.size() < size) {
    const char* w = kWords[rng.Next() % (sizeof kWords / sizeof kWords[0])];
    out.insert(out.end(), w, w + std::strlen(w));
    if (++line % 12 == 0) {
      char num[24];
      int n = std::snprintf(num, sizeof num, " %u\n", rng.Next() % 100000);
      out.insert(out.end(), num, num + n);
    } else {
      out.push_back(' ');
    }
  }
  out.resize(size);
  return out;
}

std::vector<unsigned char> RandomBlock(Lcg& rng, size_t size) {
  std::vector<unsigned char> out(size);
  for (size_t i = 0; i + 4 <= size; i += 4) {
    // Each Next gives only 31 bits, so a second value shifted left by 16 fills the top bits. A
    // size that is not a multiple of 4 leaves its last bytes zero.
    uint32_t v = rng.Next() ^ (rng.Next() << 16);
    std::memcpy(&out[i], &v, 4);
  }
  return out;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is checked as well, since buffered data may fail to reach the file only then.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench-gen-data big|small|large DIR\n");
    return 2;
  }
  std::string kind = argv[1], dir = argv[2];
  // One generator with a fixed seed serves all files in order, so each file's bytes also depend on
  // the files written before it.
  Lcg rng{42};
  if (kind == "big") {
    const size_t size = 50u << 20;
    for (int i = 0; i < 10; ++i) {
      // Six of ten files compress well; four do not, as with a mix of documents and media.
      bool text = i % 5 < 3;
      auto bytes = text ? TextBlock(rng, size) : RandomBlock(rng, size);
      char name[64];
      std::snprintf(name, sizeof name, "/%s%02d.%s", text ? "text" : "media", i,
                    text ? "txt" : "bin");
      if (!WriteFile(dir + name, bytes)) return 1;
    }
  } else if (kind == "small") {
    for (int i = 0; i < 1000; ++i) {
      // Sizes run from 1024 to 16,383 bytes.
      auto bytes = TextBlock(rng, 1024 + rng.Next() % (15 * 1024));
      char name[64];
      std::snprintf(name, sizeof name, "/note%04d.txt", i);
      if (!WriteFile(dir + name, bytes)) return 1;
    }
  } else if (kind == "large") {
    if (!WriteFile(dir + "/large.txt", TextBlock(rng, size_t{512} << 20))) return 1;
  } else {
    std::fprintf(stderr, "bench-gen-data: unknown set '%s'\n", kind.c_str());
    return 2;
  }
  return 0;
}
