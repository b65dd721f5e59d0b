// The animated-icon reader on arbitrary bytes: it must stay inside the data and the slots.
#include <cstdint>
#include <cstdlib>

#include "components/aniparse.h"

namespace {
struct Checker : aniparse::FrameSink {
  const uint8_t* begin;
  const uint8_t* end;
  void ClearFrames() override {}
  void AddFrame(int slot, const uint8_t* image, size_t size) override {
    if (slot < 0 || slot >= aniparse::kMaxFrames) std::abort();
    if (image < begin || image > end || size > static_cast<size_t>(end - image)) std::abort();
  }
  void FramesDone() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  aniparse::Tables tables = {};
  Checker sink;
  sink.begin = data;
  sink.end = data + size;
  aniparse::ReadAnimation(data, size, tables, sink);
  return 0;
}
