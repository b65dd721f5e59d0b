// What both layout-2 fuzz targets do: make the head's check value match, so that the fuzzer
// reaches every field, and read every entry as lumo-pack test does.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/layout2_extract.h"

namespace lumo::fuzz {

inline void FixHeadCheck(std::vector<uint8_t>& b) {
  if (b.size() < kLayout2FixedHead) return;
  uint32_t size;
  std::memcpy(&size, b.data() + 8, 4);
  if (size < 8 || size > b.size()) return;
  const uint32_t sum = static_cast<uint32_t>(adler32(1, b.data(), size - 4));
  std::memcpy(b.data() + size - 4, &sum, 4);
}

// Every entry's path checked and its pieces inflated (opened with cipher when the archive is
// encrypted); at most 64 pieces a run.
inline void InflateEntries(ArchiveReader& reader, const Layout2Archive& archive, AesGcm* cipher) {
  std::vector<uint8_t> in(archive.head.MaxStoredPiece()), out(archive.head.pieceSize);
  int budget = 64;
  for (uint64_t i = 0; i < archive.directory.count(); ++i) {
    const Layout2Entry e = archive.directory.Entry(i);
    (void)Layout2PathAllowed(e.path, e.pathSize);
    int64_t at = static_cast<int64_t>(e.offset);
    for (uint64_t k = 0; k < e.pieces && budget-- > 0; ++k) {
      (void)InflateLayout2Piece(reader, at, e.StoredPiece(k), in.data(), out.data(),
                                e.PieceBytes(k, archive.head.pieceSize), cipher, 0);
      at += e.StoredPiece(k);
    }
  }
}

}  // namespace lumo::fuzz
