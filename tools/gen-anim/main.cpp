// gen-anim FRAMES.txt OUT.ani: writes Lumo's animated icon (resources/lumo.ani) from its pixel
// text (resources/anim/frames.txt).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "anim.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen-anim FRAMES.txt OUT.ani\n");
    return 2;
  }
  // Read in binary, so "\r\n" reaches ParseFrames as is; ParseFrames strips the '\r'.
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gen-anim: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<anim::Frame> frames;
  std::string error;
  if (!anim::ParseFrames(text.str(), frames, error)) {
    std::fprintf(stderr, "gen-anim: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // ParseFrames accepts any count, but MakeAni writes 16 rates and steps.
  if (frames.size() != anim::kFrames) {
    std::fprintf(stderr, "gen-anim: %s: %zu frames, expected 16\n", argv[1], frames.size());
    return 1;
  }
  std::vector<uint8_t> bytes = anim::MakeAni(frames);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the stream, so the state check below also catches a write that only
  // fails on flush.
  out.close();
  if (!out) {
    std::fprintf(stderr, "gen-anim: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
