// gen-ledpics OUT.bmp: writes the lamp picture (resources/led_pics.bmp).
#include <cstdio>

#include "ledpics.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen-ledpics OUT.bmp\n");
    return 2;
  }
  std::vector<uint8_t> bytes = ledpics::MakeBmpFile();
  // The picture is built before the file is opened, so nothing is created when building fails.
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose can report a failed write of buffered data. Both results are kept, so either failure is
  // reported.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "gen-ledpics: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
