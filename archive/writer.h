// Writes archives as the extractor reads them: the body (head, 164-byte entry headers, zlib
// streams) and the program image (stub, zeros to a multiple of 8, body, settings record).
// lumo-pack and the tests write through it; lumo.exe only reads and does not link it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/file_table.h"
#include "archive/short_text.h"
#include "archive/trailer.h"

namespace lumo {

using ByteVector = std::vector<uint8_t>;

inline constexpr size_t kMaxStoredPath = EntryHeader::kStoredPathSize - 1;

enum class WriteError { None, TooManyEntries, PathTooLong, TooLarge, CompressFailed };

// The archive body: entry count and multi-partition flag, then each entry's header followed
// directly by its zlib stream.
class BodyWriter {
public:
  // precedes: the bytes that will stand before the body (the stub), so that the format's 32-bit
  // absolute offsets are checked as entries are added.
  explicit BodyWriter(size_t precedes = 0);

  // Adds an entry whose zlib stream is already made.
  WriteError AddStream(const ShortText& storedPath, double timeStamp, int64_t unpackedSize,
                       const void* stream, size_t n);
  // Compresses data into a zlib stream at level (0-9) and adds it.
  WriteError AddData(const ShortText& storedPath, double timeStamp, const void* data, size_t n,
                     int level = 9);

  // Where an entry went, relative to the body's start.
  struct Placed {
    size_t header;
    int32_t streamFirst, streamLast;
  };
  const std::vector<Placed>& placed() const { return placed_; }
  const ByteVector& bytes() const { return bytes_; }

private:
  size_t precedes_;
  ByteVector bytes_;
  std::vector<Placed> placed_;
};

// Zero bytes to put after a stub so that the stub, the zeros and the following bytes (body and
// record) total a multiple of 8: Authenticode signing then pads nothing, and the record stays
// right in front of the certificate table.
size_t AlignmentPadding(size_t stubSize, size_t following);

// Marks the record as carrying its body inside the program: the marker and the body's absolute
// offsets. The only writer of the marker.
void StoreBodyPlace(SettingsTrailer& trailer, int32_t bodyStart, int32_t bodyLast);

// stub, zeros, body and the record with the marker and the body's offsets (set here; the other
// fields as given). Empty when the image would pass the format's 2 GB. bodyStart (optional)
// receives the body's absolute offset.
ByteVector SelfContainedImage(const void* stub, size_t stubSize, const ByteVector& body,
                              SettingsTrailer trailer, int32_t* bodyStart = nullptr);
// stub, zeros and the record without the marker: the program whose body is "setup.1".
ByteVector SideFileProgram(const void* stub, size_t stubSize, SettingsTrailer trailer);

}  // namespace lumo
