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
#include "platform/platform.h"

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

// One entry's zlib stream made of pieces that can be deflated apart and at the same time: each
// piece ends on a byte boundary (sync flush) and sees the 32 KiB before it as its dictionary, so
// the stream depends on the piece size only, never on who deflated which piece. A file that
// fits in one piece gives the same bytes as compress2.
inline constexpr size_t kStreamPieceSize = size_t{1} << 20;
inline constexpr size_t kStreamWindow = 32768;
// Deflates data (n bytes) as one piece of a stream at level, after dict (the preceding bytes of
// the file, at most kStreamWindow of them). first puts the zlib head before it, last ends the
// stream (the adler-32 of the whole file, the pieces' checksums combined, follows: see
// StreamTail). Appends to out; false when zlib fails.
bool DeflatePiece(const uint8_t* dict, size_t dictN, const uint8_t* data, size_t n, int level,
                  bool first, bool last, ByteVector& out);
// The four bytes that end a stream: the adler-32 of all its data, big-endian.
void StreamTail(uint32_t adler, ByteVector& out);

// The same body as BodyWriter, written to a file as entries come and never held whole in
// memory. The caller opens and closes the file; nothing stands before the body in it.
class BodyFileWriter {
 public:
  BodyFileWriter(File& file, size_t precedes);
  bool Start();
  // An entry: its header (completed by EndEntry), then its stream in any number of pieces.
  WriteError BeginEntry(const ShortText& storedPath, double timeStamp);
  WriteError AppendStream(const void* bytes, size_t n);
  WriteError EndEntry(int64_t unpackedSize);
  // Writes the entry count; the body's size, or -1 when a write failed.
  int64_t Finish();

 private:
  File& file_;
  size_t precedes_;
  int64_t size_ = 0;
  int64_t header_ = 0;
  int32_t count_ = 0;
  EntryHeader pending_ = {};
  bool failed_ = false;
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

// The image of SelfContainedImage written to out with the body copied from the file body
// (bodySize bytes from its start). False when a read or write failed or the image would pass
// 2 GB.
bool WriteSelfContainedImage(File& out, const void* stub, size_t stubSize, File& body,
                             int64_t bodySize, SettingsTrailer trailer);

}  // namespace lumo
