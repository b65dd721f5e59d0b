// Archive layout 2 (docs/layout2.md): a head with the window's texts in UTF-8, files as pieces
// that inflate apart, and a zlib-compressed directory of paths with folders, sizes and times.
// This is the reader; the writer is in archive/writer.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/reader.h"
#include "archive/status.h"
#include "platform/crypto.h"

namespace lumo {

inline constexpr uint8_t kLayout2Magic[4] = {'L', 'U', 'M', '2'};
inline constexpr uint16_t kLayout2Version = 1;
inline constexpr size_t kLayout2FixedHead = 64;
inline constexpr uint32_t kLayout2MaxHead = 65536;
inline constexpr uint32_t kLayout2MinPiece = 4096;
inline constexpr uint32_t kLayout2MaxPiece = 16u << 20;
inline constexpr uint32_t kLayout2PieceSize = 1u << 20;  // what lumo-pack writes
inline constexpr uint64_t kLayout2MaxEntries = 1u << 24;
inline constexpr uint64_t kLayout2MaxDirectory = 256u << 20;
inline constexpr uint64_t kLayout2MaxFileSize = uint64_t{1} << 62;
inline constexpr size_t kLayout2MaxText = 1023;
inline constexpr size_t kLayout2MaxPath = 4095;
inline constexpr uint16_t kLayout2FlagEncrypted = 1;  // head flag
inline constexpr uint32_t kLayout2HasRun = 1;         // text flag
inline constexpr size_t kLayout2FileRecord = 24;      // after the path: time, size, offset
inline constexpr size_t kLayout2FolderRecord = 8;     // after the path: time

// The encryption record (docs/layout2.md, Encryption).
inline constexpr uint8_t kLayout2AesGcm = 1;  // method: AES-256-GCM, PBKDF2-HMAC-SHA-256
inline constexpr size_t kLayout2SaltSize = 32;
inline constexpr size_t kLayout2CryptFixed = 42;  // the record's bytes before the sealed command
inline constexpr uint32_t kLayout2MinIterations = 1000;
inline constexpr uint32_t kLayout2MaxIterations = 10000000;
inline constexpr uint32_t kLayout2Iterations = 600000;  // what lumo-pack writes
inline constexpr size_t kLayout2MaxPassword = 1023;     // UTF-8 bytes
// Nonce kinds: what a nonce seals.
enum : uint8_t { kNoncePiece = 1, kNonceDirectory = 2, kNonceCommand = 3 };

inline constexpr char kLayout2Damaged[] = "LOADER: The archive's head is damaged";
inline constexpr char kLayout2Newer[] = "LOADER: The archive needs a newer version of Lumo";
inline constexpr char kLayout2Encrypted[] = "LOADER: The archive is encrypted";
inline constexpr char kLayout2BadDirectory[] = "LOADER: The archive's directory is damaged";
inline constexpr char kLayout2BadPath[] = "LOADER: The archive holds a path outside the folder: ";
inline constexpr char kLayout2Link[] = "LOADER: A link stands in the way of ";

// The window's texts, in the order the head stores them.
enum class ArchiveText { Title, DestFolder, Description, AboutText, RunCommand, WebAddress };
inline constexpr int kArchiveTextCount = 6;

struct Layout2Text {
  uint16_t size = 0;
  uint8_t bytes[kLayout2MaxText];
};

struct Layout2Encryption {
  uint32_t iterations = 0;
  // What the sealed command binds: the head's first 64 bytes, then the record's fixed part.
  uint8_t bound[kLayout2FixedHead + kLayout2CryptFixed];
  uint16_t sealedSize = 0;
  uint8_t sealed[kGcmTagSize + kLayout2MaxText];

  const uint8_t* Salt() const { return bound + kLayout2FixedHead + 8; }
};

struct Layout2Head {
  uint16_t flags = 0;
  uint32_t headSize = 0;
  uint32_t pieceSize = 0;
  uint64_t entryCount = 0;
  uint64_t directoryOffset = 0;
  uint64_t directoryStored = 0;
  uint64_t directorySize = 0;
  uint32_t textFlags = 0;
  Layout2Text texts[kArchiveTextCount];
  Layout2Encryption crypt;  // with kLayout2FlagEncrypted

  bool Encrypted() const { return (flags & kLayout2FlagEncrypted) != 0; }

  const Layout2Text& Text(ArchiveText t) const { return texts[static_cast<int>(t)]; }
  bool HasRunCommand() const { return (textFlags & kLayout2HasRun) != 0; }
  // The largest stored size a piece may have.
  uint32_t MaxStoredPiece() const { return pieceSize + pieceSize / 8 + 1024; }
};

// The four bytes a layout-2 body starts with.
bool IsLayout2Start(const uint8_t* first4);
// Reads the body's first four bytes at bodyStart: a layout-2 body or not.
bool IsLayout2Body(ArchiveReader& reader, int64_t bodyStart);

// Reads and checks the head at bodyStart. Errors: kLayout2Damaged, kLayout2Newer. An encrypted
// archive's run-after command stays empty until UnsealLayout2Head.
Status ReadLayout2Head(ArchiveReader& reader, int64_t bodyStart, Layout2Head& head);
// The same from bytes already read (the head's own size first; fuzzing, tests).
Status ParseLayout2Head(const uint8_t* bytes, size_t n, Layout2Head& head);

struct Layout2Entry {
  bool folder = false;
  const uint8_t* path = nullptr;  // UTF-8, '/' between elements, not checked yet
  size_t pathSize = 0;
  uint64_t modified = 0;  // Windows FILETIME, 0 = unknown
  uint64_t size = 0;
  uint64_t offset = 0;  // of the first piece, from the body's start
  uint64_t pieces = 0;
  const uint8_t* pieceSizes = nullptr;  // pieces little-endian 32-bit stored sizes

  uint32_t StoredPiece(uint64_t k) const;
  // Unpacked bytes of piece k for a head's piece size.
  uint32_t PieceBytes(uint64_t k, uint32_t pieceSize) const;
};

// The inflated directory and where each record starts.
class Layout2Directory {
 public:
  Layout2Directory() = default;
  ~Layout2Directory();
  Layout2Directory(const Layout2Directory&) = delete;
  Layout2Directory& operator=(const Layout2Directory&) = delete;

  // Inflates the directory (opened first with cipher when the archive is encrypted) and checks
  // every record against the head. Error: kLayout2BadDirectory.
  Status Read(ArchiveReader& reader, int64_t bodyStart, const Layout2Head& head,
              AesGcm* cipher = nullptr);
  // The same from the inflated bytes (fuzzing, tests); copies them.
  Status Parse(const uint8_t* bytes, size_t n, const Layout2Head& head);

  uint64_t count() const { return count_; }
  Layout2Entry Entry(uint64_t i) const;
  // Sum of the files' sizes.
  uint64_t TotalSize() const { return total_; }
  // Sum of the files' pieces (one work item each).
  uint64_t TotalPieces() const { return pieces_; }

 private:
  Status Index(const Layout2Head& head);
  void Free();
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  uint32_t* starts_ = nullptr;
  uint64_t count_ = 0;
  uint64_t total_ = 0;
  uint64_t pieces_ = 0;
  uint32_t pieceSize_ = 0;
};

// Inflates one whole zlib stream of exactly stored bytes into exactly expect bytes (a piece, the
// directory): nothing before its end left over, its Adler-32 checked. False otherwise.
bool InflateExactly(const uint8_t* in, uint32_t stored, uint8_t* out, uint32_t expect);

// The nonce of what kind seals at position (docs/layout2.md, Encryption).
void Layout2Nonce(uint8_t kind, uint64_t position, uint8_t (&nonce)[kGcmNonceSize]);

// The key of an encrypted archive, derived from its password; wiped when it goes.
struct Layout2Key {
  uint8_t bytes[kAesKeySize];
  ~Layout2Key() { WipeSecret(bytes, sizeof bytes); }
};
inline constexpr char kLayout2WrongPassword[] = "Sorry, incorrect password !";
// The key from the password's UTF-8 bytes (the slow step, once per run). Error: kInternalError
// when the system cannot derive it, kLayout2WrongPassword for a password no key can come from.
Status DeriveLayout2Key(const Layout2Head& head, const uint8_t* password, size_t n,
                        Layout2Key& key);
// Opens the sealed run-after command into the head's run-after text: the key check.
// Error: kLayout2WrongPassword (or kInternalError when the system has no AES-GCM).
Status UnsealLayout2Head(Layout2Head& head, const Layout2Key& key);

// The rules of a stored path (docs/layout2.md, Paths): relative, '/' between elements, nothing
// Windows would take as a drive, a stream, a device or another name.
bool Layout2PathAllowed(const uint8_t* path, size_t n);
// Valid UTF-8: shortest forms, no surrogates, nothing past U+10FFFF, no zero byte.
bool IsValidUtf8(const uint8_t* text, size_t n);

}  // namespace lumo
