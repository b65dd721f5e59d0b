/*
 * Reads the 644-byte settings record from a program file, gives its text fields through a table of
 * offsets, sizes and scrambling keys, and opens the archive body. With the marker, the body lies
 * in the program between BodyStart and BodyLast. Without it, the body is "setup.1" in the
 * program's folder, and the program's pair record is kept in the source for CheckPair.
 * HeldProgramFile opens the running program once, and every later read of it goes through that
 * reader.
 */
#include "archive/trailer.h"

#include <string.h>

#include "archive/scrambler.h"
#include "archive/signature.h"
#include "platform/crypto.h"

namespace lumo {

void ClearTrailer(SettingsTrailer& trailer) { memset(&trailer, 0, sizeof trailer); }

FieldInfo TrailerFieldInfo(TrailerField field) {
  switch (field) {
    case TrailerField::Title:
      return {offsetof(SettingsTrailer, Title), sizeof SettingsTrailer::Title, kKeyTitle};
    case TrailerField::DestFolder:
      return {offsetof(SettingsTrailer, DestFolder), sizeof SettingsTrailer::DestFolder,
              kKeyDestFolder};
    case TrailerField::Description:
      return {offsetof(SettingsTrailer, Description), sizeof SettingsTrailer::Description,
              kKeyDescription};
    case TrailerField::AboutText:
      return {offsetof(SettingsTrailer, AboutText), sizeof SettingsTrailer::AboutText,
              kKeyAboutText};
    case TrailerField::RunCommand:
      return {offsetof(SettingsTrailer, RunCommand), sizeof SettingsTrailer::RunCommand,
              kKeyRunCommand};
    case TrailerField::WebAddress:
      return {offsetof(SettingsTrailer, WebAddress), sizeof SettingsTrailer::WebAddress,
              kKeyWebAddress};
    case TrailerField::Password:
      // Password breaks out to the return after the switch, which also answers any value outside
      // the enum.
      break;
  }
  return {offsetof(SettingsTrailer, Password), sizeof SettingsTrailer::Password, kKeyPassword};
}

static const uint8_t* FieldBytes(const SettingsTrailer& t, const FieldInfo& info) {
  return reinterpret_cast<const uint8_t*>(&t) + info.offset;
}

ShortText StoredField(const SettingsTrailer& trailer, TrailerField field) {
  FieldInfo info = TrailerFieldInfo(field);
  return FieldText(FieldBytes(trailer, info), info.size);
}

ShortText PlainField(const SettingsTrailer& trailer, TrailerField field) {
  return ScrambleField(StoredField(trailer, field), TrailerFieldInfo(field).key, false);
}

bool StorePlainField(SettingsTrailer& trailer, TrailerField field, const ShortText& plain) {
  FieldInfo info = TrailerFieldInfo(field);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&trailer) + info.offset;
  return StoreFieldText(bytes, info.size, ScrambleField(plain, info.key, true));
}

void StoreNoneMarker(SettingsTrailer& trailer, TrailerField field) {
  FieldInfo info = TrailerFieldInfo(field);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&trailer) + info.offset;
  // The whole field is zeroed first, so no bytes of an earlier text follow the two marker bytes,
  // which are stored unscrambled.
  memset(bytes, 0, info.size);
  bytes[0] = 1;
  bytes[1] = kNoneByte;
}

// Little-endian word of four bytes (the marker is compared as two words: a smaller program).
static constexpr uint32_t Word(uint8_t a, const char* s) {
  return a | uint8_t(s[0]) << 8 | uint8_t(s[1]) << 16 | uint32_t(uint8_t(s[2])) << 24;
}

bool IsArchiveMarker(const uint8_t* marker) {
  uint32_t head, tail;
  memcpy(&head, marker, 4);
  memcpy(&tail, marker + 4, 4);
  // The head word is the length byte 7 and "ZUB", the tail "SELF"; bytes 8 to 15 of the field are
  // not read.
  return head == Word(7, kArchiveMarker) && tail == Word(kArchiveMarker[3], kArchiveMarker + 4);
}

bool PasswordAccepted(const SettingsTrailer& trailer, const ShortText& entry) {
  ShortText password = PlainField(trailer, TrailerField::Password);
  // An empty entry is refused even when the stored password is empty too.
  bool accepted = !entry.empty() && entry.Equals(password);
  password.Wipe();
  return accepted;
}

bool IsNoneMarker(const uint8_t* field) { return field[0] == 1 && field[1] == kNoneByte; }

// For an unsigned 10,000-byte file the record is read from offset 9,356; for a signed one it ends
// where SettingsRecordEnd says.
void ReadSettingsTrailerFrom(ArchiveReader& reader, SettingsTrailer& trailer) {
  // The record ends at the file's end, or before the certificate table of a signed program.
  int64_t end = SettingsRecordEnd(reader, reader.SeekEnd());
  // A file shorter than the record gives zeros (the seek to a negative position fails), and so
  // does a short read.
  if (!reader.Seek(end - static_cast<int64_t>(kTrailerSize)) ||
      !ReadExactly(reader, &trailer, kTrailerSize))
    ClearTrailer(trailer);
}

// The record, and a program half that is not its image and a record told apart as damaged.
static Status ReadCheckedTrailer(ArchiveReader& file, SettingsTrailer& trailer) {
  ReadSettingsTrailerFrom(file, trailer);
  // With the marker the record is taken as it is; without it IsWholeProgramHalf judges the file's
  // length, and a damaged file leaves an all-zero record.
  if (HasArchiveMarker(trailer) || IsWholeProgramHalf(file)) return Status::Ok();
  ClearTrailer(trailer);
  return Status::Error(kDamagedProgram);
}

Status ReadSettingsTrailerAt(const PathChar* path, SettingsTrailer& trailer) {
  // Cleared first, so every error return leaves an all-zero record.
  ClearTrailer(trailer);
  FileReader file;
  if (!IsFile(path) || !file.Open(path)) return Status::Error(kInternalError);
  return ReadCheckedTrailer(file, trailer);
}

ArchiveReader* HeldProgramFile() {
  static FileReader* held;  // never closed: the system closes it as the program ends
  // A failed open deletes the reader and leaves held null, so a later call tries again.
  if (held) return held;
  PathText self;
  FileReader* file = new FileReader;
  if (!ProgramPath(self) || !file->OpenHeld(self.c_str())) {
    delete file;
    return nullptr;
  }
  return held = file;
}

Status ReadSettingsTrailer(SettingsTrailer& trailer) {
  ClearTrailer(trailer);
  ArchiveReader* self = HeldProgramFile();
  if (!self) return Status::Error(kInternalError);
  return ReadCheckedTrailer(*self, trailer);
}

bool ArchiveSource::OpenFile(const PathChar* path) {
  Close();
  if (!file_.Open(path)) return false;
  reader_ = &file_;
  return true;
}

void ArchiveSource::UseReader(ArchiveReader& reader, int32_t bodyStart, int32_t bodyLast) {
  Close();
  // borrowed_ is false after Close, so a later Close also closes this reader.
  reader_ = &reader;
  BodyStart = bodyStart;
  BodyLast = bodyLast;
}

void ArchiveSource::Borrow(ArchiveReader& reader, int32_t bodyStart, int32_t bodyLast) {
  UseReader(reader, bodyStart, bodyLast);
  borrowed_ = true;
}

void ArchiveSource::Close() {
  // The pair record is reset so it never outlives the source it was read for; BodyStart and
  // BodyLast keep their values.
  pair = PairRecord();
  if (reader_ && !borrowed_) reader_->Close();
  reader_ = nullptr;
  borrowed_ = false;
}

static int32_t LastFromSize(int64_t size) {
  // The format's offsets are 32-bit; a larger file keeps its first 2 GB addressable.
  if (size < 0) return -1;
  // A size of 100 gives 99 and 0 gives -1; any size over 0x7FFFFFFF is capped there.
  if (size > 0x7FFFFFFF) return 0x7FFFFFFF;
  return static_cast<int32_t>(size - 1);
}

Status OpenBareBody(const PathChar* path, ArchiveSource& source) {
  source.Close();
  if (!IsFile(path) || !source.OpenFile(path)) return Status::Error(kInternalError);
  source.BodyStart = 0;
  source.BodyLast = LastFromSize(source.reader()->SeekEnd());
  return Status::Ok();
}

PairRecord ReadPairRecord(ArchiveReader& program, int64_t recordEnd) {
  PairRecord pair;
  uint8_t bytes[kPairRecordSize];
  // The 48-byte pair record lies right before the 644-byte settings record: with the record ending
  // at 10,000 it is read from 9,308.
  const int64_t at = recordEnd - static_cast<int64_t>(kTrailerSize + kPairRecordSize);
  if (at < 0 || !program.Seek(at) || !ReadExactly(program, bytes, sizeof bytes) ||
      memcmp(bytes, kPairMagic, sizeof kPairMagic) != 0)
    return pair;
  // Bytes 8 to 15 hold the side file's size, 16 to 47 its SHA-256; a failed seek, short read or
  // wrong magic leaves present false.
  pair.present = true;
  memcpy(&pair.size, bytes + 8, 8);
  memcpy(pair.sha256, bytes + 16, sizeof pair.sha256);
  return pair;
}

Status CheckPair(const PairRecord& pair, ArchiveReader& side) {
  const Status mismatch = Status::Error(kPairMismatch);
  // The size is compared before any hashing, so a side file of another length fails at once;
  // Seek(0) rewinds after SeekEnd.
  if (!pair.present || side.SeekEnd() != static_cast<int64_t>(pair.size) || !side.Seek(0))
    return mismatch;
  Sha256 hash;
  uint8_t buffer[65536];
  for (uint64_t left = pair.size; left > 0;) {
    // Exactly pair.size bytes are read in 64 KB pieces: 150,000 bytes come as 65,536, 65,536 and
    // 18,928.
    const size_t want = left < sizeof buffer ? static_cast<size_t>(left) : sizeof buffer;
    if (!ReadExactly(side, buffer, want)) return mismatch;
    hash.Update(buffer, want);
    left -= want;
  }
  uint8_t digest[kSha256Size];
  return hash.Finish(digest) && memcmp(digest, pair.sha256, sizeof digest) == 0 ? Status::Ok()
                                                                                : mismatch;
}

// "setup.1" beside programPath, with what the program (read through `program`, when open) says
// of it.
static Status OpenSideFile(const PathChar* programPath, ArchiveReader* program,
                           ArchiveSource& source) {
  PathText side;
  FolderPart(programPath, side);
  RemoveTrailingBackslash(side);
  AddTrailingBackslash(side);
  for (const char* c = kSideFileName; *c; ++c) side.Append(static_cast<PathChar>(*c));
  if (side.Overflowed()) return Status::Error(kInternalError);
  Status s = OpenBareBody(side.c_str(), source);
  // SettingsRecordEnd locates the record, so it is found before a certificate table too; it is
  // read only when the side file opened and the program is readable.
  if (s && program)
    source.pair = ReadPairRecord(*program, SettingsRecordEnd(*program, program->SeekEnd()));
  // Required even when no record was read, so CheckPair then fails with kPairMismatch.
  source.pair.required = true;
  return s;
}

Status OpenArchiveSourceAt(const SettingsTrailer& trailer, const PathChar* programPath,
                           ArchiveSource& source) {
  source.Close();
  if (HasArchiveMarker(trailer)) {
    // A missing program file is reported with its path; one that exists but will not open is an
    // internal error.
    if (!IsFile(programPath)) return Status::Error(kCouldNotOpenFile).AppendPath(programPath);
    if (!source.OpenFile(programPath)) return Status::Error(kInternalError);
    source.BodyStart = trailer.BodyStart;
    source.BodyLast = trailer.BodyLast;
    return Status::Ok();
  }
  FileReader program;
  // The program is opened here only to read its pair record; if it cannot be, the pair stays
  // absent but required.
  return OpenSideFile(programPath, program.Open(programPath) ? &program : nullptr, source);
}

Status OpenArchiveSource(const SettingsTrailer& trailer, ArchiveSource& source) {
  source.Close();
  PathText self;
  if (!ProgramPath(self)) return Status::Error(kInternalError);
  // Never the program's name again: what stands there now may be another file.
  ArchiveReader* held = HeldProgramFile();
  // Without the marker the held reader gives the pair record; a null one leaves the pair absent.
  if (!HasArchiveMarker(trailer)) return OpenSideFile(self.c_str(), held, source);
  if (!held) return Status::Error(kCouldNotOpenFile).AppendPath(self.c_str());
  // Borrowed, so closing the source never closes the held program file.
  source.Borrow(*held, trailer.BodyStart, trailer.BodyLast);
  return Status::Ok();
}

void OpenReaderSource(const SettingsTrailer& trailer, ArchiveReader& reader,
                      ArchiveSource& source) {
  const bool inside = HasArchiveMarker(trailer);
  source.UseReader(reader, inside ? trailer.BodyStart : 0,
                   inside ? trailer.BodyLast : LastFromSize(reader.SeekEnd()));
}

}  // namespace lumo
