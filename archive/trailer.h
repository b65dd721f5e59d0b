// The 644-byte settings record at the end of the program file, and the choice and opening of the
// archive source (the program file itself, or "setup.1" beside it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/reader.h"
#include "archive/short_text.h"
#include "archive/status.h"
#include "platform/platform.h"

namespace lumo {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the archive format is little-endian");

inline constexpr size_t kTrailerSize = 644;
inline constexpr char kArchiveMarker[] = "ZUBSELF";
inline constexpr uint8_t kNoneByte = 0xA7;  // the NoneMarker is the short string of this byte
inline constexpr char kSideFileName[] = "setup.1";

struct SettingsTrailer {
  uint8_t Marker[16];  // short string, plain: "ZUBSELF" when the body is inside the program
  int32_t BodyStart;   // absolute offset of the body's first byte
  int32_t BodyLast;    // absolute offset of the body's last byte
  uint8_t Reserved[29];
  uint8_t Title[41];  // the text fields are scrambled short strings
  uint8_t DestFolder[81];
  uint8_t Description[201];
  uint8_t AboutText[71];
  uint8_t Overwrite;       // 0 = false
  uint8_t RunCommand[61];  // or the NoneMarker
  uint8_t ShowOptions;     // 0 = false
  uint8_t WebAddress[101];
  uint8_t Password[33];  // or the NoneMarker
};
static_assert(sizeof(SettingsTrailer) == 644);
static_assert(offsetof(SettingsTrailer, BodyStart) == 16);
static_assert(offsetof(SettingsTrailer, BodyLast) == 20);
static_assert(offsetof(SettingsTrailer, Reserved) == 24);
static_assert(offsetof(SettingsTrailer, Title) == 53);
static_assert(offsetof(SettingsTrailer, DestFolder) == 94);
static_assert(offsetof(SettingsTrailer, Description) == 175);
static_assert(offsetof(SettingsTrailer, AboutText) == 376);
static_assert(offsetof(SettingsTrailer, Overwrite) == 447);
static_assert(offsetof(SettingsTrailer, RunCommand) == 448);
static_assert(offsetof(SettingsTrailer, ShowOptions) == 509);
static_assert(offsetof(SettingsTrailer, WebAddress) == 510);
static_assert(offsetof(SettingsTrailer, Password) == 611);

void ClearTrailer(SettingsTrailer& trailer);

// The scrambled text fields, with their key texts.
enum class TrailerField {
  Title,
  DestFolder,
  Description,
  AboutText,
  RunCommand,
  WebAddress,
  Password
};
struct FieldInfo {
  size_t offset;
  size_t size;  // bytes of the field; it holds size - 1 characters
  const char* key;
};
FieldInfo TrailerFieldInfo(TrailerField field);
// The stored (scrambled) text of a field, length cut to the field's capacity.
ShortText StoredField(const SettingsTrailer& trailer, TrailerField field);
// The plain text of a field: the stored text unscrambled with the field's key.
ShortText PlainField(const SettingsTrailer& trailer, TrailerField field);
// Scrambles plain text into the field; false (field unchanged) when it is too long.
bool StorePlainField(SettingsTrailer& trailer, TrailerField field, const ShortText& plain);
// Stores the NoneMarker (0x01 0xA7, unscrambled) into the field.
void StoreNoneMarker(SettingsTrailer& trailer, TrailerField field);

// The password check of the Extract command: rejected when the entry is empty or differs from
// the unscrambled password (exact, byte for byte, same length). Call it only when the stored
// Password field is not the NoneMarker.
bool PasswordAccepted(const SettingsTrailer& trailer, const ShortText& entry);

// Marker test on the bytes of a Marker field: length byte 7 and exactly "ZUBSELF"; the other
// 8 bytes are not looked at.
bool IsArchiveMarker(const uint8_t* marker);
inline bool HasArchiveMarker(const SettingsTrailer& trailer) {
  return IsArchiveMarker(trailer.Marker);
}
// The stored field is the NoneMarker: length byte 1 and the byte 0xA7.
bool IsNoneMarker(const uint8_t* field);

// The running program's file, opened on the first call and held for the whole run: others may
// read it, never change, rename or replace it, so every read of the program (settings record,
// body) sees the same file. Null when it cannot be opened.
ArchiveReader* HeldProgramFile();

// Reads the last 644 bytes of the running program (through HeldProgramFile) into trailer. A file
// shorter than 644 bytes, or a short read, gives an all-zero record. Errors (record all zeros):
// "Internal error"; kDamagedProgram for a program file without the marker that is not its image
// and a record.
Status ReadSettingsTrailer(SettingsTrailer& trailer);
Status ReadSettingsTrailerAt(const PathChar* path, SettingsTrailer& trailer);
void ReadSettingsTrailerFrom(ArchiveReader& reader, SettingsTrailer& trailer);

// What the program half of a layout-2 side-file pair carries just before its settings record:
// the side file's size and SHA-256, so that a signature over the program covers the body too.
inline constexpr size_t kPairRecordSize = 48;
inline constexpr uint8_t kPairMagic[8] = {'L', 'U', 'M', '2', 'P', 'A', 'I', 'R'};
inline constexpr char kPairMismatch[] = "LOADER: setup.1 is not the one this program was made with";
struct PairRecord {
  bool required = false;  // the body was found beside a program: it must vouch for a layout-2 one
  bool present = false;
  uint64_t size = 0;
  uint8_t sha256[32] = {};
};

// The open archive and its absolute body offsets. Owns the file when it opened one.
class ArchiveSource {
 public:
  ArchiveSource() = default;
  ~ArchiveSource() { Close(); }
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  ArchiveReader* reader() { return reader_; }
  bool IsOpen() const { return reader_ != nullptr; }
  int32_t BodyStart = 0;
  int32_t BodyLast = 0;
  // For a side file: what its program half says of it.
  PairRecord pair;

  // Opens path as the source (used by OpenArchiveSource*).
  bool OpenFile(const PathChar* path);
  // Reads from a caller's reader (memory), which must outlive the source.
  void UseReader(ArchiveReader& reader, int32_t bodyStart, int32_t bodyLast);
  // The same, but Close leaves the reader open (the held program file).
  void Borrow(ArchiveReader& reader, int32_t bodyStart, int32_t bodyLast);
  void Close();

 private:
  FileReader file_;
  ArchiveReader* reader_ = nullptr;
  bool borrowed_ = false;
};

// The running program's archive: the held program file between BodyStart and BodyLast when the
// marker is present, else "setup.1" in the program's folder (BodyStart 0, BodyLast size - 1).
Status OpenArchiveSource(const SettingsTrailer& trailer, ArchiveSource& source);
// The same for a given program path (lumo-pack, tests).
Status OpenArchiveSourceAt(const SettingsTrailer& trailer, const PathChar* programPath,
                           ArchiveSource& source);
// The pair record of the program whose settings record ends at recordEnd (absent: present false).
PairRecord ReadPairRecord(ArchiveReader& program, int64_t recordEnd);
// Hashes the whole side file and compares it with the program's record; an absent record fails
// too (a layout-2 body beside a program that does not vouch for it). Error: kPairMismatch.
Status CheckPair(const PairRecord& pair, ArchiveReader& side);

// A file that is an archive body alone (a "setup.1" given by name).
Status OpenBareBody(const PathChar* path, ArchiveSource& source);
// A reader: with the marker, the trailer's offsets; else the whole reader is the body.
void OpenReaderSource(const SettingsTrailer& trailer, ArchiveReader& reader, ArchiveSource& source);

}  // namespace lumo
