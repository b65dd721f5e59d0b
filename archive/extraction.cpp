/*
 * Unpacks an archive's entries into a destination folder, reporting names and progress through
 * ExtractionHooks. ExtractionRun opens the source, and ExtractionRunOn sends a layout-2 body to
 * ExtractLayout2; other bodies go through the file table and ExtractAllEntries. For each entry,
 * ExtractAllEntries builds the path, calls Open, inflates the zlib stream with InflateEntry, then
 * calls Finish, or Discard when inflating fails. FileEntryTarget collects the 4 KB chunks into two
 * 64 KB batches and writes them to a temporary file, which Finish renames over the target. With a
 * writer thread, the work_ and idle_ signals pass the full batch back and forth.
 */
#include "archive/extraction.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <new>

#include "archive/layout2_extract.h"

namespace lumo {

namespace {

constexpr size_t kInputSize = kInflateInputSize;

// Refuses a count whose byte size would overflow size_t, so zlib gets null instead of a block
// smaller than it asked for.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
  if (size != 0 && items > SIZE_MAX / size) return nullptr;
  return malloc(static_cast<size_t>(items) * size);
}

void ZFree(voidpf, voidpf block) { free(block); }

// Frees a malloc'd block on every exit.
struct Block {
  void* p;
  explicit Block(size_t n) : p(malloc(n)) {}
  ~Block() { free(p); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

// Built only after inflateInit succeeds, so each later return from InflateEntry releases zlib's
// state.
struct InflateGuard {
  z_stream* zs;
  ~InflateGuard() { inflateEnd(zs); }
};

}  // namespace

// For example, 1 of 8 bytes gives 12.5, which rounds to 12, and 3 of 8 gives 37.5, which rounds to
// 38.
int ProgressPercent(const ProgressState& progress) {
  if (progress.GrandTotal == 0) return 0;
  double r =
      static_cast<double>(progress.RunningTotal) / static_cast<double>(progress.GrandTotal) * 100.0;
  // Checking the range before rounding keeps the final cast defined. A NaN fails both comparisons
  // and also gives 0.
  if (!(r > -2147483648.5 && r < 2147483647.5)) return 0;
  double whole = floor(r);
  double frac = r - whole;
  // A half goes to the even neighbour: whole 12 stays at 12, and whole 37 becomes 38.
  if (frac > 0.5 || (frac == 0.5 && fmod(whole, 2.0) != 0.0)) whole += 1.0;
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return 0;
  return static_cast<int>(whole);
}

// RunningTotal grows even without hooks. The clamp is needed because nothing here keeps
// RunningTotal within GrandTotal.
void AdvanceProgress(ProgressState& progress, int64_t w, ExtractionHooks* hooks) {
  progress.RunningTotal += w;
  if (!hooks) return;
  int percent = ProgressPercent(progress);
  hooks->ShowProgress(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

// name is cleared first, so a failed decode leaves it empty. For example, "dir\sub/a.txt" gives
// start just past '/' and the name "a.txt".
bool EntryName(const ShortText& storedPath, NameDecoder decode, PathText& name) {
  PathText path;
  name.Clear();
  if (!decode(storedPath.data(), storedPath.size(), path) || path.Overflowed()) return false;
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') start = i + 1;
  return name.Append(path.c_str() + start, path.size() - start);
}

// decoded tells which step refused: true means the name decoded but the joined path overflowed.
Status NameRefused(bool decoded) {
  return Status::Error(kInternalError)
      .Because(decoded ? "path too long" : "no text of the code page");
}

namespace {

// The entry's byte range in the archive, handed to inflate in pieces of at most kInputSize.
struct StreamRange {
  ArchiveReader& reader;
  // Absolute position of the next byte to read. last is the inclusive final byte.
  int64_t position;
  int64_t last;
  // Set from the initial Seek. When it is false, every Refill fails.
  bool readable;

  // False when nothing is left to read; a read that fails outright hands nothing to inflate.
  bool Refill(z_stream& zs, uint8_t* in) {
    // For example, position 1000 and last 70999 leave 70000 bytes, capped at 65536. The next call,
    // at 66536, asks for the remaining 4464.
    int64_t want = 0;
    if (readable && position <= last) {
      want = last - position + 1;
      if (want > static_cast<int64_t>(kInputSize)) want = kInputSize;
    }
    int64_t n = want > 0 ? reader.Read(in, static_cast<size_t>(want)) : 0;
    // A zero or failed read ends the range, and FillChunk reports it as Dry.
    if (n <= 0) return false;
    position += n;
    zs.next_in = in;
    zs.avail_in = static_cast<uInt>(n);
    return true;
  }
};

enum class ChunkEnd { Full, StreamEnd, Dry, Damaged };

// Inflates into out until it is full, the stream ends, the range runs dry or the data is bad
// (rc: inflate's result).
ChunkEnd FillChunk(z_stream& zs, StreamRange& range, uint8_t* in, uint8_t* out, size_t chunk,
                   int& rc) {
  // Each chunk restarts at the front of out. Input left over from an earlier call stays in zs and
  // is used before Refill reads more.
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(chunk);
  while (zs.avail_out > 0) {
    if (zs.avail_in == 0 && !range.Refill(zs, in)) return ChunkEnd::Dry;
    rc = inflate(&zs, Z_NO_FLUSH);
    // The entry ends with its stream; anything after it in the range is ignored.
    if (rc == Z_STREAM_END) return ChunkEnd::StreamEnd;
    // A preset dictionary is never supplied: Z_NEED_DICT is damaged data too.
    if (rc < 0 || rc == Z_NEED_DICT) return ChunkEnd::Damaged;
  }
  // out holds exactly chunk bytes here, and unconsumed input may remain for the next call.
  return ChunkEnd::Full;
}

// For CutShort, rc is only the last inflate result and not an error, so it gets a fixed reason
// instead of zlib's text.
Status ZlibFailure(InflateEnd* how, InflateEnd why, int rc, const char* message) {
  *how = why;
  Status s = Status::Error(kZlibError, ErrorKind::Zlib);
  if (why == InflateEnd::CutShort) return s.Because("stream cut short");
  return s.BecauseZlib(rc, message);
}

}  // namespace

Status InflateEntry(ArchiveReader& reader, int64_t bodyStart, const EntryHeader& header,
                    EntryTarget& target, ProgressState* progress, ExtractionHooks* hooks,
                    const InflateBuffers& buffers, InflateEnd* how) {
  // Lets callers pass a null how.
  InflateEnd unused;
  if (!how) how = &unused;
  *how = InflateEnd::Complete;

  // The range is inclusive: bodyStart 5000, StreamFirst 200 and StreamLast 299 give bytes 5200 to
  // 5299, which is 100 bytes.
  StreamRange range{reader, bodyStart + header.StreamFirst(), bodyStart + header.StreamLast(),
                    false};
  // A position the reader refuses (negative) leaves nothing to read.
  range.readable = reader.Seek(range.position);

  uint8_t* in = buffers.input;
  uint8_t* out = buffers.output;
  z_stream zs = {};
  zs.next_in = in;
  zs.avail_in = 0;
  zs.zalloc = ZAlloc;
  zs.zfree = ZFree;
  zs.opaque = nullptr;
  int rc = inflateInit(&zs);
  // No guard exists yet, so a failed init has nothing to end.
  if (rc < 0) return ZlibFailure(how, InflateEnd::InitFailed, rc, zs.msg);
  InflateGuard guard{&zs};

  for (;;) {
    ChunkEnd end = FillChunk(zs, range, in, out, buffers.chunk, rc);
    if (end == ChunkEnd::Damaged) return ZlibFailure(how, InflateEnd::Damaged, rc, zs.msg);
    // The range ended before the stream did: a short file is not a success.
    if (end == ChunkEnd::Dry) return ZlibFailure(how, InflateEnd::CutShort, rc, nullptr);
    // m is what this chunk produced. After StreamEnd it may be shorter than chunk, or 0.
    size_t m = buffers.chunk - zs.avail_out;
    if (m > 0) {
      if (!target.Write(out, m)) {
        *how = InflateEnd::WriteFailed;
        // The target's own error, which for FileEntryTarget names the file and the system's
        // reason.
        return target.WriteFailure();
      }
      if (progress) AdvanceProgress(*progress, static_cast<int64_t>(m), hooks);
    }
    // The last chunk's bytes are written before success is returned.
    if (end == ChunkEnd::StreamEnd) return Status::Ok();
  }
}

Status InflateEntry(ArchiveReader& reader, int64_t bodyStart, const EntryHeader& header,
                    EntryTarget& target, ProgressState* progress, ExtractionHooks* hooks,
                    InflateEnd* how) {
  // One block, laid out as kInputSize bytes of input followed by kEngineChunk bytes of output, and
  // freed when this returns.
  Block block(kInputSize + kEngineChunk);
  // A failed allocation is reported like a failed init, with the zlib error kind.
  if (!block.p) {
    if (how) *how = InflateEnd::InitFailed;
    return Status::Error(kZlibError, ErrorKind::Zlib);
  }
  uint8_t* input = static_cast<uint8_t*>(block.p);
  return InflateEntry(reader, bodyStart, header, target, progress, hooks,
                      {input, input + kInputSize, kEngineChunk}, how);
}

// Discard waits for any batch in flight and removes the temporary file before the thread is
// stopped.
FileEntryTarget::~FileEntryTarget() {
  Discard();
  StopWriter();
}

void FileEntryTarget::StopWriter() {
  if (!writer_.Running()) return;
  // quit_ is set before work_ is given, so WriterMain sees it right after Take and returns without
  // writing.
  quit_ = true;
  work_.Give();
  writer_.Join();
}

Status FileEntryTarget::Replaceable(const PathChar* path) {
  // None needs nothing, and a file counts as replaceable only when it can be opened exclusively.
  // Folders and other kinds are refused with a fixed reason. A file that fails the probe is
  // refused with the system's error.
  PathKind kind = KindOf(path);
  // Fail now, before inflating, when the file is held by someone else or read-only.
  File probe;
  if (kind == PathKind::None || (kind == PathKind::File && probe.OpenExclusive(path)))
    return Status::Ok();
  const bool file = kind == PathKind::File;
  return Status::Failure(kInternalError, ErrorKind::General, path,
                         file                       ? nullptr
                         : kind == PathKind::Folder ? "is a folder"
                                                    : "not a file",
                         file ? LastSystemError() : Status::kNoSystemError);
}

Status FileEntryTarget::CreateFailure(const PathChar* folder) const {
  return Status::Failure(kInternalError, ErrorKind::General, folder, nullptr, error_);
}

Status FileEntryTarget::WriteFailure() {
  return Status::Failure(kDiskFull, ErrorKind::DiskFull, target_.c_str(), nullptr, error_);
}

// Expects exactly 12 characters: positions 0 to 4 hold the head, 5 to 7 hex digits, and 8 to 11
// the tail. For example, "~LUMO0A3.TMP" gives 0·256 + 10·16 + 3 = 163.
int FileEntryTarget::TempNameIndex(const PathChar* name) {
  static const char kHead[] = "~lumo";
  static const char kTail[] = ".tmp";
  // Only ASCII capitals are folded.
  auto lower = [](PathChar c) { return c >= 'A' && c <= 'Z' ? PathChar(c + 32) : c; };
  if (PathLength(name) != 12) return -1;
  int index = 0;
  for (int i = 0; i < 12; ++i) {
    PathChar c = lower(name[i]);
    if (i < 5 || i >= 8) {
      if (c != PathChar(i < 5 ? kHead[i] : kTail[i - 8])) return -1;
      continue;
    }
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return -1;
    index = index * 16 + digit;
  }
  return index;
}

bool FileEntryTarget::CreateTemp(const PathChar* folder, const bool* avoid, unsigned* next) {
  // Discarding first removes any temporary file left from an earlier Open.
  Discard();
  static const PathChar kDigits[] = LUMO_PATH("0123456789abcdef");
  const unsigned first = next ? *next % kTempNames : 0;
  int refusals = 0;
  for (unsigned k = 0; k < kTempNames; ++k) {
    // Walks all 4096 numbers from first, wrapping around, and tries each number at most once.
    const unsigned n = (first + k) % kTempNames;
    if (avoid && avoid[n]) continue;
    // "~lumo", the name's number, 32 random bits: nobody can guess a name to block it with.
    const uint64_t bits = uint64_t{n} << 32 | RandomNumber();
    temp_.Assign(folder);
    temp_.Append(LUMO_PATH("~lumo"));
    // Emits 11 hex digits from bit 40 down, so the first three are n. For example, n = 163 gives
    // "0a3", followed by the 8 random digits.
    for (int shift = 40; shift >= 0; shift -= 4) temp_.Append(kDigits[(bits >> shift) & 15]);
    temp_.Append(LUMO_PATH(".tmp"));
    // The folder alone makes the name too long, so no other number could succeed.
    if (temp_.Overflowed()) break;
    if (CreateMarkedTemporary(file_, temp_.c_str())) {
      if (next) *next = n + 1;
      return true;
    }
    error_ = LastSystemError();
    // Nothing stands there, yet no file could be made: the folder refuses new files. Three such
    // names end it (a name taken meanwhile, by anyone, only means another try).
    if (!PathExists(temp_.c_str()) && ++refusals == 3) break;
  }
  // Clearing temp_ keeps a later Discard from removing a path this call never created.
  temp_.Clear();
  return false;
}

Status FileEntryTarget::Open(const PathChar* path) {
  Discard();
  PathText folder;
  FolderPart(path, folder);
  // An empty path is refused before anything touches the disk.
  if (!target_.Assign(path) || target_.empty())
    return Status::Error(kInternalError).Because("no file name");
  Status s = Replaceable(path);
  // The temporary file is made only when the target is replaceable, and it goes in the target's
  // own folder so the rename in Finish stays within that folder.
  if (s && !CreateTemp(folder.c_str())) s = CreateFailure(folder.c_str());
  return s;
}

// HandOff flips current_ before giving work_, so the full batch is always 1 - current_. idle_ is
// given even after a failure, so waiters are never stuck.
void FileEntryTarget::WriterMain(void* self) {
  FileEntryTarget& t = *static_cast<FileEntryTarget*>(self);
  for (;;) {
    t.work_.Take();
    if (t.quit_) return;
    size_t n = t.handed_;
    if (t.file_.Write(t.batch_[1 - t.current_], n) != static_cast<int64_t>(n)) {
      t.error_ = LastSystemError();
      t.writeFailed_ = true;
    }
    t.idle_.Give();
  }
}

// Until the writer has stored what it was handed (writeFailed_ tells how that went).
void FileEntryTarget::WaitForWriter() {
  // Without a thread there is nothing to wait for. Taking and then giving back idle_ leaves it
  // open for the next HandOff or wait.
  if (!writer_.Running()) return;
  idle_.Take();
  idle_.Give();
}

// The full batch goes to the writer thread; the engine fills the other one meanwhile.
bool FileEntryTarget::HandOff() {
  // The thread starts on the first full batch, so small files never start one. If any start step
  // fails, the batch is written here instead.
  if (!writer_.Running() &&
      !(idle_.Open(true) && work_.Open(false) && writer_.Start(WriterMain, this)))
    return Flush();
  // Waits until the previous batch is written. A failure recorded by the writer stops the entry
  // before another batch is handed over.
  idle_.Take();
  if (writeFailed_) {
    idle_.Give();
    return false;
  }
  current_ = 1 - current_;
  // handed_ is set before work_ is given, so the writer reads the right count.
  handed_ = pending_;
  pending_ = 0;
  work_.Give();
  return true;
}

bool FileEntryTarget::Flush() {
  // Waiting first keeps the file in order: the handed batch is written before the pending one.
  WaitForWriter();
  if (writeFailed_) return false;
  size_t n = pending_;
  pending_ = 0;
  return n == 0 || Stored(batch_[current_], n);
}

bool FileEntryTarget::Stored(const void* data, size_t n) {
  if (file_.Write(data, n) == static_cast<int64_t>(n)) return true;
  error_ = LastSystemError();
  return false;
}

bool FileEntryTarget::Write(const void* data, size_t n) {
  // For example, with pending_ at 60000 and n at 8192, only 5536 bytes fit. The batch goes out,
  // and the 8192 bytes start a fresh batch at 0.
  if (n > kBatch - pending_ && !(useWriter_ ? HandOff() : Flush())) return false;
  // A write of at least a whole batch skips copying and goes straight to the file, after what is
  // queued.
  if (n >= kBatch) return Flush() && Stored(data, n);
  memcpy(batch_[current_] + pending_, data, n);
  pending_ += n;
  return true;
}

bool FileEntryTarget::Complete() {
  // On failure, Discard removes the temporary file, leaving any existing target untouched.
  if (!Flush()) {
    Discard();
    return false;
  }
  if (modified_) file_.SetModified(modified_);
  modified_ = 0;
  file_.Close();
  return true;
}

void FileEntryTarget::ReleaseTemp(PathText& out) {
  // After this, Discard and the destructor leave the file in place.
  out = temp_;
  temp_.Clear();
}

Status FileEntryTarget::Finish() {
  if (!Complete()) return WriteFailure();
  // An empty temp_ (never opened, or already released) fails like a failed rename.
  if (temp_.empty() || !RenameOver(temp_.c_str(), target_.c_str())) {
    // The system error is taken before Discard, whose removal could replace it.
    Status s = Status::Failure(kInternalError, ErrorKind::General, target_.c_str(), nullptr,
                               LastSystemError());
    Discard();
    return s;
  }
  temp_.Clear();
  return Status::Ok();
}

void FileEntryTarget::Discard() {
  WaitForWriter();  // the file is closed only once the writer is done with it
  pending_ = 0;
  modified_ = 0;
  writeFailed_ = false;
  file_.Close();
  // Only a temporary file this target created is removed.
  if (!temp_.empty()) RemoveFile(temp_.c_str());
  temp_.Clear();
}

Status ExtractAllEntries(ArchiveReader& reader, int64_t bodyStart, const FileTable& table,
                         const PathText& folder, EntryTarget& target, ExtractionHooks& hooks,
                         NameDecoder decode, const InflateBuffers& buffers) {
  if (!decode) decode = AnsiToPath;
  ProgressState progress;
  // The sum covers the same entries the loop visits, capped at kMaxEntries.
  progress.GrandTotal = SumUnpackedSizes(table, table.count);
  for (int i = 0; i < table.count && i < kMaxEntries; ++i) {
    const EntryHeader& header = table.entries[i];
    PathText name;
    bool named = EntryName(header.StoredPath(), decode, name);
    PathText path = folder;
    AddTrailingBackslash(path);
    path.Append(name.c_str());
    // The name is shown before the check, so the window can log the name that is refused.
    hooks.ShowStatus(name.c_str());
    if (!named || path.Overflowed()) return NameRefused(named);
    Status s = target.Open(path.c_str());
    if (!s) return s;
    s = InflateEntry(reader, bodyStart, header, target, &progress, &hooks, buffers);
    if (!s) {
      // Discarding after a failed inflate removes the partial file, so the existing file stays as
      // it was.
      target.Discard();
      return s;
    }
    s = target.Finish();
    if (!s) return s;
  }
  return Status::Ok();
}

namespace {

// Threads a window's run inflates on: enough for any disk, few enough to keep memory small.
constexpr int kWindowJobs = 8;

Status RunLayout2(ArchiveSource& source, ExtractionHooks& hooks, int jobs, const Layout2Key* key) {
  // Allocated without throwing, and deleted on both paths below.
  Layout2Archive* archive = new (std::nothrow) Layout2Archive;
  if (!archive) return Status::Error(kInternalError);
  Status s = ReadLayout2(*source.reader(), source.BodyStart, *archive, key);
  if (s) {
    PathText folder;
    hooks.DestinationFolder(folder);
    // Defaults to one job per processor, but never more than kWindowJobs.
    if (jobs <= 0) jobs = ProcessorCount() < kWindowJobs ? ProcessorCount() : kWindowJobs;
    s = folder.Overflowed()
            ? Status::Error(kInternalError)
            : ExtractLayout2(*source.reader(), source.BodyStart, *archive, folder, hooks, jobs);
  }
  delete archive;
  return s;
}

}  // namespace

Status ExtractionRunOn(const SettingsTrailer& trailer, ArchiveSource& source,
                       ExtractionHooks& hooks, const RunOptions& options) {
  // Close the archive, then ask for the end, on every way out.
  struct Guard {
    ArchiveSource& source;
    ExtractionHooks& hooks;
    ~Guard() {
      source.Close();
      hooks.RequestEnd();
    }
  } guard{source, hooks};

  SettingsTrailer copy = trailer;
  if (!source.IsOpen()) return Status::Error(kInternalError);
  const bool second = IsLayout2Body(*source.reader(), source.BodyStart);
  // A program that vouches for its side file takes only that file, in whichever layout.
  if (source.pair.present && !second) return Status::Error(kPairMismatch);
  if (second) {
    // Layout 2 makes folders and files itself: a caller's own target cannot stand in for them.
    Status s = options.target         ? Status::Error(kInternalError)
               : source.pair.required ? CheckPair(source.pair, *source.reader())
                                      : Status::Ok();
    if (s) s = RunLayout2(source, hooks, options.jobs, options.key);
    if (!s) return s;
    if (!hooks.CompletionActions(copy)) return Status::Error(kInternalError);
    return Status::Ok();
  }
  // The run's inflate buffers and, unless the caller has read it already, the table: one block.
  const size_t tableSize = options.table ? 0 : sizeof(FileTable);
  // With no table given, the block is laid out as FileTable, then 65536 bytes of input, then 4096
  // bytes of output.
  Block block(tableSize + kInputSize + kEngineChunk);
  if (!block.p) return Status::Error(kInternalError);
  uint8_t* input = static_cast<uint8_t*>(block.p) + tableSize;
  const InflateBuffers buffers{input, input + kInputSize, kEngineChunk};

  const FileTable* read = options.table;
  if (!read) {
    // Built in place in the block's head, so freeing the block ends it.
    FileTable* own = new (block.p) FileTable;
    Status s = ReadFileTable(*source.reader(), source.BodyStart, *own);
    if (!s) return s;
    read = own;
  }
  const FileTable& table = *read;
  // An empty table is refused before any folder or file is touched.
  if (table.count == 0) return Status::Error(kInternalError).Because("no entries");

  PathText folder;
  hooks.DestinationFolder(folder);
  // Built even when the caller supplies a target. Its thread starts only on a first full batch, so
  // an unused FileEntryTarget starts none.
  FileEntryTarget files(true);  // the window: writing overlaps inflating
  EntryTarget& target = options.target ? *options.target : files;
  // allEntries, when set, replaces the loop, and then neither target nor buffers is used.
  Status s = options.allEntries
                 ? options.allEntries->Extract(source, table, folder, hooks, options.decode)
                 : ExtractAllEntries(*source.reader(), source.BodyStart, table, folder, target,
                                     hooks, options.decode, buffers);
  if (!s) return s;
  if (!hooks.CompletionActions(copy)) return Status::Error(kInternalError);
  return Status::Ok();
}

Status ExtractionRun(const SettingsTrailer& trailer, ExtractionHooks& hooks,
                     const RunOptions& options) {
  SettingsTrailer copy = trailer;
  ArchiveSource source;
  // The reader is used as given, and no Status is checked when opening on it.
  if (options.reader) {
    OpenReaderSource(copy, *options.reader, source);
  } else {
    // An opening error returns here, before ExtractionRunOn and its guard exist.
    Status s = options.programPath ? OpenArchiveSourceAt(copy, options.programPath, source)
                                   : OpenArchiveSource(copy, source);
    if (!s) return s;
  }
  return ExtractionRunOn(copy, source, hooks, options);
}

Status ExtractionRun(const SettingsTrailer& trailer, ExtractionHooks& hooks) {
  return ExtractionRun(trailer, hooks, RunOptions());
}

}  // namespace lumo
