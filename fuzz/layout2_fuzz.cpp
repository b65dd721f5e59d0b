// Reads any bytes as a layout-2 body: the head (its check value made to match, so that the
// fuzzer reaches every field), the directory, every path rule and every piece, inflated into
// memory only. An input whose first byte is 1 feeds the rest to the directory parser directly,
// behind a valid head: the directory's zlib wrapping would hide most of its fields otherwise.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/layout2_extract.h"

namespace {

void FixHeadCheck(std::vector<uint8_t>& b) {
  if (b.size() < lumo::kLayout2FixedHead) return;
  uint32_t size;
  std::memcpy(&size, b.data() + 8, 4);
  if (size < 8 || size > b.size()) return;
  const uint32_t sum = static_cast<uint32_t>(adler32(1, b.data(), size - 4));
  std::memcpy(b.data() + size - 4, &sum, 4);
}

// Every entry checked and inflated, as lumo-pack test does; at most 64 pieces a run.
void ReadAll(const std::vector<uint8_t>& body) {
  lumo::MemoryReader reader(body.data(), body.size());
  lumo::Layout2Archive archive;
  if (!lumo::ReadLayout2(reader, 0, archive)) return;
  std::vector<uint8_t> in(archive.head.MaxStoredPiece()), out(archive.head.pieceSize);
  int budget = 64;
  for (uint64_t i = 0; i < archive.directory.count(); ++i) {
    const lumo::Layout2Entry e = archive.directory.Entry(i);
    (void)lumo::Layout2PathAllowed(e.path, e.pathSize);
    int64_t at = static_cast<int64_t>(e.offset);
    for (uint64_t k = 0; k < e.pieces && budget-- > 0; ++k) {
      (void)lumo::InflateLayout2Piece(reader, at, e.StoredPiece(k), in.data(), out.data(),
                                      e.PieceBytes(k, archive.head.pieceSize));
      at += e.StoredPiece(k);
    }
  }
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
  FixHeadCheck(body);
  ReadAll(body);
  return 0;
}
