// The extraction run: opens the archive source, reads the file table, inflates every entry into
// the destination folder with progress, then hands over to the completion actions. It reaches the
// outside only through ExtractionHooks, so the window, lumo-pack and the tests run the same engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/file_table.h"
#include "archive/reader.h"
#include "archive/short_text.h"
#include "archive/status.h"
#include "archive/trailer.h"
#include "platform/platform.h"

namespace lumo {

struct Layout2Key;

class ExtractionHooks {
 public:
  virtual void DestinationFolder(PathText& out) = 0;  // the text of the destination edit box
  virtual void ShowStatus(const PathChar* name) = 0;  // caption of the status line (file name)
  virtual void ShowProgress(int percent) = 0;         // progress bar position 0..100
  virtual bool CompletionActions(const SettingsTrailer& runCopy) = 0;  // false = failed
  virtual void RequestEnd() = 0;                                       // the end request

 protected:
  ~ExtractionHooks() = default;
};

// Where one entry's bytes go.
class EntryTarget {
 public:
  // Prepares the target at path; "Internal error" when it cannot be made or replaced.
  virtual Status Open(const PathChar* path) = 0;
  // False when fewer bytes than asked were stored ("Your disk is probably full !").
  virtual bool Write(const void* data, size_t n) = 0;
  // The entry is complete: it now stands at its path ("Internal error" when it cannot).
  virtual Status Finish() = 0;
  // The entry failed: nothing is left behind, an existing file stays as it was.
  virtual void Discard() = 0;
  // The error of the Write that failed: "Your disk is probably full !" with what the target
  // knows of why (before Discard).
  virtual Status WriteFailure() { return Status::Error(kDiskFull, ErrorKind::DiskFull); }

 protected:
  ~EntryTarget() = default;
};

// Files on disk. Each entry is inflated into a temporary file in the destination folder and moved
// over its target only once complete, so a failed run never half-replaces a file. The engine's
// 4 KB chunks are gathered into larger writes: one system call per chunk costs more than the
// inflating itself. A write that fails when the batch goes out fails the entry as disk full.
// With a writer thread, each full batch is written there while the next one is inflated; the
// last, partial batch is written by the caller, so small files never wait for the thread.
class FileEntryTarget final : public EntryTarget {
 public:
  explicit FileEntryTarget(bool writerThread = false) : useWriter_(writerThread) {}
  ~FileEntryTarget();
  Status Open(const PathChar* path) override;
  bool Write(const void* data, size_t n) override;
  Status Finish() override;
  void Discard() override;
  // Names the target (or, before Open, nothing) and the system's error.
  Status WriteFailure() override;
  // The target Open was given.
  const PathChar* Path() const { return target_.c_str(); }

  // The steps of Open and Finish, apart (lumo-pack's parallel run checks and places in archive
  // order what its workers inflated). "Internal error", with the cause, when what stands at path
  // could not be replaced: a folder, a device, a file held by someone else (one attribute query,
  // then the probe).
  static Status Replaceable(const PathChar* path);
  // A new temporary file in folder (which ends with a separator), named "~lumo", the name's
  // number (3 hex digits) and 8 random hex digits, ".tmp"; skips the numbers marked in avoid
  // (kTempNames flags, may be null). With next, the search starts at name *next
  // and *next moves past the name taken: parallel workers each keep to names of their own
  // instead of all trying the same ones first.
  bool CreateTemp(const PathChar* folder, const bool* avoid = nullptr, unsigned* next = nullptr);
  // "Internal error": no temporary file could be made in folder, with the system's reason.
  Status CreateFailure(const PathChar* folder) const;
  // Every byte stored and the file closed, the temporary file kept; false: disk full, discarded.
  bool Complete();
  // The modification time (Windows FILETIME) Complete gives the file; 0: the time of writing.
  void SetModified(uint64_t fileTime) { modified_ = fileTime; }
  // Hands the completed temporary file's path over: the target forgets it.
  void ReleaseTemp(PathText& out);

  static constexpr unsigned kTempNames = 4096;
  // Which number the name "~lumo" + 3 hex digits + ".tmp" stands for, or -1; letters in any case.
  static int TempNameIndex(const PathChar* name);

 private:
  static constexpr size_t kBatch = 64 * 1024;
  bool Flush();
  bool Stored(const void* data, size_t n);  // one write of the file; its error kept
  bool HandOff();
  void WaitForWriter();
  static void WriterMain(void* self);
  void StopWriter();

  File file_;
  PathText target_;
  PathText temp_;
  size_t pending_ = 0;
  int current_ = 0;  // which batch the engine fills
  bool useWriter_;
  // The writer thread takes work_ and gives idle_ when done; what it reads and sets in between
  // belongs to it alone.
  Thread writer_;
  Signal idle_;
  Signal work_;
  size_t handed_ = 0;  // bytes of the other batch for the writer
  bool writeFailed_ = false;
  int error_ = 0;  // the system's error of the last failed create or write
  bool quit_ = false;
  uint64_t modified_ = 0;
  uint8_t batch_[2][kBatch];
};

// Keeps no bytes: counts them (fuzzing, tests).
class NullEntryTarget final : public EntryTarget {
 public:
  Status Open(const PathChar*) override { return Status::Ok(); }
  bool Write(const void*, size_t n) override {
    written += n;
    ++writes;
    return true;
  }
  Status Finish() override { return Status::Ok(); }
  void Discard() override {}
  uint64_t written = 0;
  uint64_t writes = 0;
};

// Byte counts behind the progress bar; 64-bit so large archives neither wrap nor go negative.
struct ProgressState {
  int64_t RunningTotal = 0;
  int64_t GrandTotal = 0;
};

// RunningTotal / GrandTotal * 100, to the nearest integer, halves to even; 0 when GrandTotal is 0
// or the result is outside the signed 32-bit range.
int ProgressPercent(const ProgressState& progress);

// Adds w bytes and shows the percentage (clamped to 0..100) through hooks, when given.
void AdvanceProgress(ProgressState& progress, int64_t w, ExtractionHooks* hooks);

// Archive bytes -> path text for entry names. Default: AnsiToPath.
using NameDecoder = bool (*)(const uint8_t* bytes, size_t n, PathText& out);

// The name of an entry: its whole stored path decoded, then the part after the last '\', '/'
// or ':' (or the whole text). Never cut before decoding: in code pages 932, 936, 949 and 950
// the byte 0x5C is also the second byte of many characters. False when decoding fails.
bool EntryName(const ShortText& storedPath, NameDecoder decode, PathText& name);

// "Internal error" for an entry whose name cannot be made a path here: its stored bytes are no
// text of the code page (or hold a zero byte), or (decoded) the path grows too long. The window
// logs the name in progress beside it; lumo-pack adds the stored name (Status::AboutStored).
Status NameRefused(bool decoded);

// How an entry's inflating ended (detail for lumo-pack test).
enum class InflateEnd { Complete, Damaged, CutShort, WriteFailed, InitFailed };

// What one inflating thread keeps for a whole run (one heap block per entry would cost every
// small file a map and an unmap): input of kInflateInputSize bytes, output of chunk bytes.
inline constexpr size_t kInflateInputSize = 65536;
inline constexpr size_t kEngineChunk = 4096;  // the window's writes: progress after each
struct InflateBuffers {
  uint8_t* input;
  uint8_t* output;
  size_t chunk;
};

// The entry's zlib stream from bodyStart + StreamFirst, read in pieces of at most 65,536 bytes
// never past bodyStart + StreamLast, written to target in chunks of buffers.chunk bytes (the
// last shorter), progress advanced once per write. The entry ends with its stream; bytes after
// it in the range are ignored. Errors: "error" (zlib kind) for damaged data and for a range that
// ends before the stream does; "Your disk is probably full !" for a short write.
Status InflateEntry(ArchiveReader& reader, int64_t bodyStart, const EntryHeader& header,
                    EntryTarget& target, ProgressState* progress, ExtractionHooks* hooks,
                    const InflateBuffers& buffers, InflateEnd* how = nullptr);
// The same in kEngineChunk chunks with buffers of its own (lumo-pack test, tests).
Status InflateEntry(ArchiveReader& reader, int64_t bodyStart, const EntryHeader& header,
                    EntryTarget& target, ProgressState* progress, ExtractionHooks* hooks,
                    InflateEnd* how = nullptr);

// Every entry of the table in order, into folder. Errors: "Internal error" when a target cannot
// be made or replaced, and those of InflateEntry.
Status ExtractAllEntries(ArchiveReader& reader, int64_t bodyStart, const FileTable& table,
                         const PathText& folder, EntryTarget& target, ExtractionHooks& hooks,
                         NameDecoder decode, const InflateBuffers& buffers);

// Extracts every entry in place of ExtractAllEntries, with the same results (lumo-pack's parallel
// run, which lumo.exe does not link).
class AllEntries {
 public:
  virtual Status Extract(ArchiveSource& source, const FileTable& table, const PathText& folder,
                         ExtractionHooks& hooks, NameDecoder decode) = 0;

 protected:
  ~AllEntries() = default;
};

struct RunOptions {
  // The program file whose archive is run; null = the running program.
  const PathChar* programPath = nullptr;
  // Read the archive from here instead (memory); the trailer's marker and offsets still apply.
  ArchiveReader* reader = nullptr;
  // Where entries go; null = files (FileEntryTarget).
  EntryTarget* target = nullptr;
  NameDecoder decode = AnsiToPath;
  // Extracts the entries instead of the engine's own loop (target is then not used).
  AllEntries* allEntries = nullptr;
  // The file table, when the caller has read it from the same source already.
  const FileTable* table = nullptr;
  // Threads inflating a layout-2 archive's pieces; 0: one per processor, at most kMaxJobs.
  int jobs = 0;
  // An encrypted layout-2 archive's key, derived from its password by the caller.
  const Layout2Key* key = nullptr;
};

// The whole run on a copy of trailer. Once the archive is open, every exit closes it and calls
// hooks.RequestEnd() before returning; an error from opening the source returns without either.
Status ExtractionRun(const SettingsTrailer& trailer, ExtractionHooks& hooks);
Status ExtractionRun(const SettingsTrailer& trailer, ExtractionHooks& hooks,
                     const RunOptions& options);
// The same on a source the caller opened (lumo-pack on a bare "setup.1"); the run closes it.
Status ExtractionRunOn(const SettingsTrailer& trailer, ArchiveSource& source,
                       ExtractionHooks& hooks, const RunOptions& options);

}  // namespace lumo
