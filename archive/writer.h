// Writes archives as the extractor reads them: the body (head, 164-byte entry headers, zlib
// streams) and the program image (stub, zeros to a multiple of 8, body, settings record).
// lumo-pack and the tests write through it; lumo.exe only reads and does not link it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <string>

#include "archive/file_table.h"
#include "archive/layout2.h"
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
// stub, zeros and the record without the marker: the program whose body is "setup.1". With pair
// (layout 2), the pair record stands just before the settings record.
ByteVector SideFileProgram(const void* stub, size_t stubSize, SettingsTrailer trailer,
                           const PairRecord* pair = nullptr);
// The pair record of the body in file (size bytes from its start): its SHA-256. False when a
// read failed.
bool MakePairRecord(File& body, uint64_t size, PairRecord& pair);

// The image of SelfContainedImage written to out with the body copied from the file body
// (bodySize bytes from its start). False when a read or write failed or the image would pass
// limit bytes: the first layout's 2 GB (signed 32-bit offsets), or for layout 2 the 4 GiB that
// Windows starts a program file below (BodyLast then holds the low 32 bits).
inline constexpr uint64_t kLayout1ImageLimit = INT32_MAX;
inline constexpr uint64_t kLayout2ImageLimit = (uint64_t{1} << 32) - 1;
bool WriteSelfContainedImage(File& out, const void* stub, size_t stubSize, File& body,
                             int64_t bodySize, SettingsTrailer trailer,
                             uint64_t limit = kLayout1ImageLimit);

// ---- Layout 2 (docs/layout2.md) ----

// The window's texts of a layout-2 head, UTF-8.
struct Layout2Texts {
  std::string text[kArchiveTextCount];
  bool hasRun = false;
};

// One piece: a complete zlib stream of its own (no dictionary), appended to out.
bool DeflateLayout2Piece(const uint8_t* data, size_t n, int level, ByteVector& out);

// A layout-2 body written to a file (from its position 0) or to memory, entry by entry: the head,
// the pieces as they come, then the directory and the head again with its places.
class Layout2Writer {
 public:
  explicit Layout2Writer(File& file) : file_(&file) {}
  explicit Layout2Writer(ByteVector& bytes) : bytes_(&bytes) {}

  // Encrypts what follows with a key derived from password (UTF-8, a fresh random salt); call
  // before Start. False when the system cannot.
  bool Encrypt(const std::string& password, uint32_t iterations = kLayout2Iterations);
  bool Start(const Layout2Texts& texts, uint32_t pieceSize = kLayout2PieceSize);
  void AddFolder(const std::string& path, uint64_t modified);
  // A file's record; its pieces (size / pieceSize rounded up) follow with AddPiece.
  void BeginFile(const std::string& path, uint64_t modified, uint64_t size);
  bool AddPiece(const void* stream, size_t n);
  // The directory at level, then the head; the body's size, or -1 when a write failed.
  int64_t Finish(int level = 9);
  uint64_t size() const { return at_; }

 private:
  bool Put(uint64_t at, const void* data, size_t n);
  // The head; an encrypted one's command sealed only in the final head, so that its nonce seals
  // one text under one set of bound data.
  ByteVector Head(bool final) const;
  // Encrypts stored bytes in place and appends the tag.
  bool Seal(uint8_t kind, uint64_t position, ByteVector& bytes) const;

  File* file_ = nullptr;
  ByteVector* bytes_ = nullptr;
  Layout2Texts texts_;
  uint32_t pieceSize_ = kLayout2PieceSize;
  uint64_t headSize_ = 0;
  uint64_t at_ = 0;
  uint64_t count_ = 0;
  ByteVector directory_;
  uint64_t directoryOffset_ = 0, directoryStored_ = 0;
  bool failed_ = false;
  std::unique_ptr<AesGcm> cipher_;  // when encrypting
  uint32_t iterations_ = 0;
  uint8_t salt_[kLayout2SaltSize] = {};
};

// A whole layout-2 body in memory from entries given as data (tests, fuzz seeds).
struct Layout2Item {
  std::string path;
  bool folder = false;
  std::string data;
  uint64_t modified = 0;
};
// With a password, encrypted (iterations: PBKDF2's, small in tests).
ByteVector Layout2Body(const std::vector<Layout2Item>& items, const Layout2Texts& texts = {},
                       uint32_t pieceSize = kLayout2PieceSize, int level = 6,
                       const std::string& password = {},
                       uint32_t iterations = kLayout2MinIterations);
// Marks the record for a layout-2 body inside the program (BodyLast: its low 32 bits).
void StoreLayout2BodyPlace(SettingsTrailer& trailer, uint64_t bodyStart, uint64_t bodyLast);

}  // namespace lumo
