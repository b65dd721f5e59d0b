// Reads any bytes as a layout-2 body: the head (its check value made to match, so that the
// fuzzer reaches every field), the directory, every path rule and every piece, inflated into
// memory only. An input whose first byte is 1 feeds the rest to the directory parser directly,
// behind a valid head: the directory's zlib wrapping would hide most of its fields otherwise.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "layout2_fuzz_common.h"

namespace {

// Every entry checked and inflated, as lumo-pack test does.
void ReadAll(const std::vector<uint8_t>& body) {
  lumo::MemoryReader reader(body.data(), body.size());
  lumo::Layout2Archive archive;
  if (lumo::ReadLayout2(reader, 0, archive)) lumo::fuzz::InflateEntries(reader, archive, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] == 1) {
    lumo::Layout2Head head;
    head.headSize = 80;
    head.pieceSize = lumo::kLayout2MinPiece;
    head.directoryOffset = size_t{1} << 20;
    head.directorySize = size - 1;
    for (head.entryCount = 1; head.entryCount < 9; ++head.entryCount) {
      lumo::Layout2Directory directory;
      if (!directory.Parse(data + 1, size - 1, head)) continue;
      for (uint64_t i = 0; i < directory.count(); ++i) {
        const lumo::Layout2Entry e = directory.Entry(i);
        (void)lumo::Layout2PathAllowed(e.path, e.pathSize);
        for (uint64_t k = 0; k < e.pieces; ++k) (void)e.StoredPiece(k);
      }
    }
    return 0;
  }
  std::vector<uint8_t> body(data + 1, data + size);
  lumo::fuzz::FixHeadCheck(body);
  ReadAll(body);
  return 0;
}
