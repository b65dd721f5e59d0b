/*
 * Extracts a layout-2 archive into a folder. ReadLayout2 reads the head and, for an encrypted
 * archive, unseals it with the given key before reading the directory. ExtractLayout2 flattens the
 * directory into work items (one per file piece, one for a folder or empty file) and runs them
 * through RunInOrder with the caller committing. Worker threads read, open and inflate pieces into
 * per-slot buffers, sharing one reader under a lock; the caller's thread takes the items in order,
 * making folders, opening each file at its first piece, writing each piece and finishing the file
 * at its last. Items of one file are consecutive, so one target serves all.
 */
#include "archive/layout2_extract.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "archive/in_order.h"

namespace lumo {

Status ReadLayout2(ArchiveReader& reader, int64_t bodyStart, Layout2Archive& archive,
                   const Layout2Key* key) {
  Status s = ReadLayout2Head(reader, bodyStart, archive.head);
  if (!s || !archive.head.Encrypted())
    return s ? archive.directory.Read(reader, bodyStart, archive.head) : s;
  // The head stays filled, texts included, with the run-after command still empty.
  if (!key) return Status::Error(kLayout2Encrypted);
  // The unseal is the password check: when it fails, the directory is not read.
  s = UnsealLayout2Head(archive.head, *key);
  AesGcm cipher;
  if (s && !cipher.SetKey(key->bytes)) s = Status::Error(kInternalError);
  if (s) s = archive.directory.Read(reader, bodyStart, archive.head, &cipher);
  // The archive keeps the pointer, not a copy: Setup keys each worker's cipher from it, so the key
  // must live through the extraction.
  archive.key = key;
  return s;
}

bool ReadOwnLayout2Head(const SettingsTrailer& trailer, Layout2Head& head) {
  ArchiveSource source;
  // Any failure (no source, another layout, a bad head) gives false.
  return OpenArchiveSource(trailer, source) && IsLayout2Body(*source.reader(), source.BodyStart) &&
         ReadLayout2Head(*source.reader(), source.BodyStart, head);
}

Status InflateLayout2Piece(ArchiveReader& reader, int64_t position, uint32_t stored, uint8_t* in,
                           uint8_t* out, uint32_t expect, AesGcm* cipher, int64_t bodyStart) {
  const bool read = reader.Seek(position) && ReadExactly(reader, in, stored);
  bool opened = true;
  if (read && cipher) {
    uint8_t nonce[kGcmNonceSize];
    // The nonce's position counts from the body's start, like the directory's offsets.
    Layout2Nonce(kNoncePiece, static_cast<uint64_t>(position - bodyStart), nonce);
    stored -= kGcmTagSize;  // the directory's check keeps every piece above the tag's size
    opened = cipher->Open(nonce, nullptr, 0, in, stored, in + stored);
  }
  // Exactly one stream, exactly the expected bytes, its Adler-32 checked by inflate.
  if (read && opened && InflateExactly(in, stored, out, expect)) return Status::Ok();
  // Names the first step that failed: the read, the seal, then the inflate.
  Status s = Status::Error(kZlibError, ErrorKind::Zlib);
  return s.Because(!read ? "unreadable" : !opened ? "seal broken" : "damaged");
}

Status Layout2TargetPath(const PathText& folder, const Layout2Entry& entry, PathText& path,
                         PathText& shown) {
  // Cleared first, so a refused entry leaves no path behind.
  path.Clear();
  if (!Layout2PathAllowed(entry.path, entry.pathSize) ||
      !CodePageToPath(kUtf8CodePage, entry.path, entry.pathSize, shown)) {
    Status s = Status::Error(kLayout2BadPath);
    char printable[80];
    size_t n = 0;
    // At most 79 bytes of the raw path, leaving room for the terminator; each byte outside
    // printable ASCII, each byte of a multi-byte character included, shows as '?'.
    for (size_t i = 0; i < entry.pathSize && n + 1 < sizeof printable; ++i)
      printable[n++] = entry.path[i] >= 0x20 && entry.path[i] < 0x7F ? entry.path[i] : '?';
    printable[n] = 0;
    return s.Append(printable);
  }
  PathText joined = shown;
  shown.Clear();
  // Stored paths use '/', turned here into the platform's separator before they join the
  // destination.
  for (size_t i = 0; i < joined.size(); ++i)
    shown.Append(joined[i] == '/' ? kPathSeparator : joined[i]);
  // folder already ends in a separator (the constructor adds it), so the two join directly.
  path = folder;
  path.Append(shown.c_str());
  return path.Overflowed() ? Status::Error(kInternalError) : Status::Ok();
}

namespace {

// A piece of the work: one piece of one file, or a whole folder or empty file.
struct WorkItem {
  // Index into the directory.
  uint32_t entry;
  // Piece within the file; 0 for a folder or an empty file.
  uint32_t piece;
  int64_t position;  // absolute, of the piece's stored bytes
};

class Layout2Entries final : public OrderedEntries {
 public:
  // The grand total counts unpacked file bytes, the unit Commit advances progress by.
  Layout2Entries(ArchiveReader& reader, int64_t bodyStart, const Layout2Archive& archive,
                 const PathText& folder, ExtractionHooks& hooks)
      : reader_(reader), bodyStart_(bodyStart), archive_(archive), hooks_(hooks) {
    folder_ = folder;
    AddTrailingBackslash(folder_);
    progress_.GrandTotal = static_cast<int64_t>(archive.directory.TotalSize());
  }
  ~Layout2Entries() {
    // Buffers never allocated are null, and free(nullptr) does nothing.
    for (int w = 0; w < kMaxJobs; ++w) free(input_[w]);
    for (int s = 0; s < kMaxSlots; ++s) free(output_[s]);
    free(items_);
  }

  bool Setup(int jobs);
  int count() const { return count_; }
  Status Prepare(int worker, int index, int slot, const std::atomic<bool>& stop) override;
  Status Commit(int index, int slot, const Status& prepared) override;
  void Drop(int, int) override {}

 private:
  Status Begin(const Layout2Entry& entry);
  Status MakeFolders(const PathText& path, bool last);

  ArchiveReader& reader_;
  // Given to each worker's SharedReader with reader_.
  Monitor readLock_;
  int64_t bodyStart_;
  const Layout2Archive& archive_;
  ExtractionHooks& hooks_;
  PathText folder_;
  PathText madeFolder_;  // the last folder made or checked: its files need no second look
  ProgressState progress_;
  FileEntryTarget target_;
  WorkItem* items_ = nullptr;
  int count_ = 0;
  AesGcm ciphers_[kMaxJobs];  // one per worker: the system's key objects are not shared
  // One per worker, MaxStoredPiece bytes: a piece's stored bytes, opened in place.
  uint8_t* input_[kMaxJobs] = {};
  // One per slot, pieceSize bytes: the inflated piece, held from its Prepare until its Commit
  // writes it.
  uint8_t* output_[kMaxSlots] = {};
};

bool Layout2Entries::Setup(int jobs) {
  const Layout2Directory& dir = archive_.directory;
  uint64_t n = 0;
  for (uint64_t i = 0; i < dir.count(); ++i) {
    const uint64_t pieces = dir.Entry(i).pieces;
    // A folder or empty file has no pieces but still takes one item, so Commit can begin it.
    n += pieces ? pieces : 1;
  }
  // Indices passed to RunInOrder are ints.
  if (n > 0x7FFFFFFF) return false;
  items_ = static_cast<WorkItem*>(malloc(n * sizeof(WorkItem)));
  if (!items_) return false;
  for (uint64_t i = 0; i < dir.count(); ++i) {
    const Layout2Entry e = dir.Entry(i);
    int64_t position = bodyStart_ + static_cast<int64_t>(e.offset);
    uint64_t k = 0;
    // The do-while gives zero-piece entries their one item. Pieces lie back to back: stored sizes
    // 700 and 650 at offset 200 put the items at body + 200 and body + 900.
    do {
      items_[count_++] = {static_cast<uint32_t>(i), static_cast<uint32_t>(k), position};
      if (k < e.pieces) position += e.StoredPiece(k);
    } while (++k < e.pieces);
  }
  // Ciphers are keyed only for an encrypted archive.
  for (int w = 0; archive_.key && w < jobs; ++w)
    if (!ciphers_[w].SetKey(archive_.key->bytes)) return false;
  const size_t in = archive_.head.MaxStoredPiece(), out = archive_.head.pieceSize;
  for (int w = 0; w < jobs; ++w)
    if (!(input_[w] = static_cast<uint8_t*>(malloc(in)))) return false;
  // ExtractLayout2 clamps jobs as RunInOrder does, so every slot RunInOrder hands out has a buffer
  // here.
  for (int s = 0; s < SlotCount(jobs); ++s)
    if (!(output_[s] = static_cast<uint8_t*>(malloc(out)))) return false;
  return true;
}

Status Layout2Entries::Prepare(int worker, int index, int slot, const std::atomic<bool>& stop) {
  const WorkItem& item = items_[index];
  const Layout2Entry e = archive_.directory.Entry(item.entry);
  // A zero-piece entry reads nothing; once the run has stopped, no further pieces are read.
  if (e.pieces == 0 || stop) return Status::Ok();
  SharedReader reader(reader_, readLock_);
  return InflateLayout2Piece(reader, item.position, e.StoredPiece(item.piece), input_[worker],
                             output_[slot], e.PieceBytes(item.piece, archive_.head.pieceSize),
                             archive_.key ? &ciphers_[worker] : nullptr, bodyStart_);
}

// Every folder of path from the destination on (and path itself when last): made when missing,
// refused when a link or a file stands there. The folder of the previous entry was checked
// already: the files that share it cost nothing more.
Status Layout2Entries::MakeFolders(const PathText& path, bool last) {
  // For a file, the folder is the path cut at its last separator past the destination: with
  // destination "D:\out\" and path "D:\out\a\b\f.txt" it is "D:\out\a\b".
  size_t end = path.size();
  if (!last) {
    while (end > folder_.size() && path[end - 1] != kPathSeparator) --end;
    if (end <= folder_.size()) return Status::Ok();  // directly in the destination
    --end;
  }
  // Same folder as the previous entry: already checked.
  if (end == madeFolder_.size() &&
      !memcmp(path.c_str(), madeFolder_.c_str(), end * sizeof(PathChar)))
    return Status::Ok();
  PathText prefix;
  // Each separator past the destination, and end itself, marks a prefix to check, shortest first:
  // "D:\out\a", then "D:\out\a\b".
  for (size_t i = folder_.size(); i <= end; ++i) {
    if (i < end && path[i] != kPathSeparator) continue;
    prefix.Assign(path.c_str());
    prefix.Truncate(i);
    // A link at any level is refused before anything is made beneath it.
    if (IsLink(prefix.c_str())) return Status::Error(kLayout2Link).AppendPath(prefix.c_str());
    const PathKind kind = KindOf(prefix.c_str());
    // An existing folder passes and a missing one is made; anything else, or a failed make, stops
    // the run. Only a failed make carries the system's error.
    if (kind != PathKind::Folder && (kind != PathKind::None || !MakeFolder(prefix.c_str()))) {
      const bool none = kind == PathKind::None;
      return Status::Failure(kInternalError, ErrorKind::General, prefix.c_str(),
                             none ? nullptr : "not a folder",
                             none ? LastSystemError() : Status::kNoSystemError);
    }
  }
  // prefix now holds the whole folder, remembered for the next entry.
  madeFolder_ = prefix;
  return Status::Ok();
}

// The entry's first step, as the one-thread engine takes it: its name shown, its path checked,
// its folders made, and a file's target prepared.
Status Layout2Entries::Begin(const Layout2Entry& entry) {
  PathText path, shown;
  Status s = Layout2TargetPath(folder_, entry, path, shown);
  // The name is shown before the path check's result is looked at.
  hooks_.ShowStatus(shown.c_str());
  if (!s) return s;
  // A folder entry makes its own path too (last = true).
  s = MakeFolders(path, entry.folder);
  if (!s || entry.folder) return s;
  // A link at the file's own path is refused as well as one on its folders.
  if (IsLink(path.c_str())) return Status::Error(kLayout2Link).AppendPath(path.c_str());
  s = target_.Open(path.c_str());
  target_.SetModified(entry.modified);
  return s;
}

Status Layout2Entries::Commit(int index, int slot, const Status& prepared) {
  const WorkItem& item = items_[index];
  const Layout2Entry e = archive_.directory.Entry(item.entry);
  // The first item of an entry begins it; a folder is then done.
  if (item.piece == 0) {
    Status s = Begin(e);
    if (!s || e.folder) return s;
  }
  // A piece that failed on its worker is reported here, in archive order, with the target's path,
  // and the partly written file is discarded.
  if (!prepared) {
    Status s = prepared;
    s.About(target_.Path());
    target_.Discard();
    return s;
  }
  // An empty file writes nothing.
  if (e.pieces > 0) {
    const uint32_t n = e.PieceBytes(item.piece, archive_.head.pieceSize);
    if (!target_.Write(output_[slot], n)) {
      Status s = target_.WriteFailure();
      target_.Discard();
      return s;
    }
    AdvanceProgress(progress_, n, &hooks_);
  }
  // The last piece finishes the file: a 3-piece file finishes at piece 2. An empty file finishes
  // at piece 0, since 0 + 1 >= 0.
  return item.piece + 1 >= e.pieces ? target_.Finish() : Status::Ok();
}

}  // namespace

Status ExtractLayout2(ArchiveReader& reader, int64_t bodyStart, const Layout2Archive& archive,
                      const PathText& folder, ExtractionHooks& hooks, int jobs) {
  // The same clamp as RunInOrder's, so Setup's buffers match its workers and slots.
  if (jobs < 1) jobs = 1;
  if (jobs > kMaxJobs) jobs = kMaxJobs;
  Layout2Entries* entries =
      new (std::nothrow) Layout2Entries(reader, bodyStart, archive, folder, hooks);
  // With callerCommits every Commit, and so every hook call and file write, runs on this thread;
  // the workers only Prepare. A failed allocation or Setup gives kInternalError.
  Status s = entries && entries->Setup(jobs) ? RunInOrder(entries->count(), jobs, *entries, true)
                                             : Status::Error(kInternalError);
  delete entries;
  return s;
}

}  // namespace lumo
