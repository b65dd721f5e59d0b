/*
 * Extracts a file table's entries on several workers and keeps the one-thread engine's outcome.
 * Extract clamps the job count, builds FilesInOrder and lets RunInOrder drive it. Setup gives each
 * worker its own buffers, reader view and starting temporary name, and marks the temporary names
 * that entries will take. Prepare runs on a worker: it inflates an entry into a temporary file and
 * leaves that file's name in the slot's temps_ and its byte count in written_. Commit then checks
 * the target and renames that file into place, and Drop deletes a slot's file that is not used.
 * Every read of the shared reader goes through readLock_.
 */
#include "archive/parallel.h"

#include <memory>
#include <new>
#include <vector>

namespace lumo {

namespace {

// Counts what an entry writes, and fails its writes once the run stops.
class CountingTarget final : public EntryTarget {
 public:
  // Only Write does any work; Prepare creates, completes and discards the temporary file through
  // files_ directly. Bytes are counted before the stop check, so written includes a refused write.
  CountingTarget(FileEntryTarget& files, const std::atomic<bool>& stop)
      : files_(files), stop_(stop) {}
  Status Open(const PathChar*) override { return Status::Ok(); }
  bool Write(const void* data, size_t n) override {
    written += static_cast<int64_t>(n);
    // Once stop is set every write fails, so inflating ends early instead of finishing an entry
    // the run will not keep.
    return !stop_.load(std::memory_order_relaxed) && files_.Write(data, n);
  }
  Status Finish() override { return Status::Ok(); }
  void Discard() override {}
  Status WriteFailure() override { return files_.WriteFailure(); }
  int64_t written = 0;

 private:
  FileEntryTarget& files_;
  const std::atomic<bool>& stop_;
};

// No progress bar moves per write here, so a worker inflates in large chunks, each one write
// call: zlib then copies less into its window and no chunk is gathered into a batch.
constexpr size_t kWorkerChunk = 256 * 1024;

struct WorkerBuffers {
  // One per worker and never shared, so its position, temporary file and buffers need no lock;
  // only the SharedReader's reads take one.
  WorkerBuffers(ArchiveReader& shared, Monitor& lock) : reader(shared, lock) {}
  SharedReader reader;
  FileEntryTarget target;
  unsigned nextTemp = 0;
  uint8_t input[kInflateInputSize];
  uint8_t output[kWorkerChunk];
};

class FilesInOrder final : public OrderedEntries {
 public:
  FilesInOrder(ArchiveReader& reader, int64_t bodyStart, const FileTable& table,
               const PathText& folder, ExtractionHooks& hooks, NameDecoder decode)
      : reader_(reader), bodyStart_(bodyStart), table_(table), hooks_(hooks), decode_(decode) {
    folder_ = folder;
    AddTrailingBackslash(folder_);
    progress_.GrandTotal = SumUnpackedSizes(table, table.count);
  }

  bool Setup(int jobs);
  Status Prepare(int worker, int index, int slot, const std::atomic<bool>& stop) override;
  Status Commit(int index, int slot, const Status& prepared) override;
  void Drop(int, int slot) override {
    if (!temps_[slot].empty()) RemoveFile(temps_[slot].c_str());
    temps_[slot].Clear();
  }

 private:
  bool Decode(int index, PathText& name) {
    return EntryName(table_.entries[index].StoredPath(), decode_, name);
  }

  ArchiveReader& reader_;
  Monitor readLock_;
  int64_t bodyStart_;
  const FileTable& table_;
  ExtractionHooks& hooks_;
  NameDecoder decode_;
  PathText folder_;
  ProgressState progress_;
  std::unique_ptr<WorkerBuffers> workers_[kMaxJobs];
  PathText temps_[kMaxSlots];
  int64_t written_[kMaxSlots] = {};
  // Temporary names an entry of this archive will take: never used for another entry's bytes.
  bool avoid_[FileEntryTarget::kTempNames] = {};
};

bool FilesInOrder::Setup(int jobs) {
  for (int w = 0; w < jobs; ++w) {
    workers_[w].reset(new (std::nothrow) WorkerBuffers(reader_, readLock_));
    if (!workers_[w]) return false;
    // Spreads the workers' starting points over the temporary names so they seldom try the same
    // one: with 4 jobs, worker 2 starts about halfway.
    workers_[w]->nextTemp = w * (FileEntryTarget::kTempNames / jobs);
  }
  // A name that an entry will be moved to must never serve as a temporary name. An undecodable
  // name, or one that matches no temporary name, gives -1 and marks nothing.
  for (int i = 0; i < table_.count; ++i) {
    PathText name;
    int n = Decode(i, name) ? FileEntryTarget::TempNameIndex(name.c_str()) : -1;
    if (n >= 0) avoid_[n] = true;
  }
  return true;
}

Status FilesInOrder::Prepare(int worker, int index, int slot, const std::atomic<bool>& stop) {
  WorkerBuffers& w = *workers_[worker];
  // The temporary file lies in the destination folder, so Commit's rename moves it within that
  // folder.
  if (!w.target.CreateTemp(folder_.c_str(), avoid_, &w.nextTemp))
    return w.target.CreateFailure(folder_.c_str());
  CountingTarget counted(w.target, stop);
  Status s = InflateEntry(w.reader, bodyStart_, table_.entries[index], counted, nullptr, nullptr,
                          {w.input, w.output, kWorkerChunk});
  // A failed entry's temporary file is removed here, and its status is returned for Commit to
  // report as prepared.
  if (!s) {
    w.target.Discard();
    return s;
  }
  if (!w.target.Complete()) return w.target.WriteFailure();
  // The slot now holds the file's name. Commit clears it after the rename; otherwise Drop deletes
  // the file.
  w.target.ReleaseTemp(temps_[slot]);
  written_[slot] = counted.written;
  return s;
}

// The one-thread engine's steps for one entry, in its order, on the prepared file.
Status FilesInOrder::Commit(int index, int slot, const Status& prepared) {
  PathText name;
  bool named = Decode(index, name);
  PathText path = folder_;
  path.Append(name.c_str());
  // The status line shows the entry before any check, so it also shows an entry that then fails.
  hooks_.ShowStatus(name.c_str());
  // The name is checked before the prepared result, so a bad or too-long name is the error even
  // when inflating also failed. An undecodable name is reported with its stored bytes.
  if (!named || path.Overflowed()) {
    Status s = NameRefused(named);
    return named ? s : s.AboutStored(table_.entries[index].StoredPath());
  }
  // Checked before the prepared status, so a target that may not be replaced is reported ahead of
  // an inflate error.
  Status s = FileEntryTarget::Replaceable(path.c_str());
  if (!s) return s;
  if (!prepared) {
    s = prepared;
    return s.About(path.c_str());
  }
  if (!RenameOver(temps_[slot].c_str(), path.c_str()))
    return Status::Failure(kInternalError, ErrorKind::General, path.c_str(), nullptr,
                           LastSystemError());
  // Cleared so that a later Drop of this slot does not delete the file now at path.
  temps_[slot].Clear();
  // Progress moves only once a file is in place, by the bytes it received.
  if (written_[slot] > 0) AdvanceProgress(progress_, written_[slot], &hooks_);
  return Status::Ok();
}

}  // namespace

Status ParallelExtraction::Extract(ArchiveSource& source, const FileTable& table,
                                   const PathText& folder, ExtractionHooks& hooks,
                                   NameDecoder decode) {
  // A value of 0 or less gives 1; anything above kMaxJobs gives kMaxJobs.
  int jobs = jobs_ < 1 ? 1 : jobs_ > kMaxJobs ? kMaxJobs : jobs_;
  std::unique_ptr<FilesInOrder> files(new (std::nothrow) FilesInOrder(
      *source.reader(), source.BodyStart, table, folder, hooks, decode ? decode : AnsiToPath));
  if (!files || !files->Setup(jobs)) return Status::Error(kInternalError);
  // Entries beyond kMaxEntries are not extracted.
  int count = table.count < kMaxEntries ? table.count : kMaxEntries;
  return RunInOrder(count, jobs, *files);
}

}  // namespace lumo
