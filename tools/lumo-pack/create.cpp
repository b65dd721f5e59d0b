// lumo-pack create: names checked before anything is written, entries deflated in pieces on
// every core, the body streamed to a temporary file, the output renamed into place at the end.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "tools/lumo-pack/inputs.h"
#include "tools/lumo-pack/names.h"
#include "tools/lumo-pack/pack_internal.h"
#include "tools/lumo-pack/progress.h"

namespace lumo::pack {

namespace {

struct Planned {
  std::string given, stored;
  PathText native;
  double stamp = 0;
  int64_t size = 0;
};

// One piece of one entry's stream, in the order the body holds them.
struct Piece {
  size_t entry;
  int64_t offset, size;
  bool first, last;
};

struct Deflated {
  ByteVector bytes;
  uint32_t adler = 0;
  std::string error;
};

// The name part as the file system gave it: after the last '/' (and on Windows '\').
std::string NativeNamePart(const std::string& given) {
#ifdef _WIN32
  const size_t cut = given.find_last_of("\\/");
#else
  const size_t cut = given.rfind('/');
#endif
  return cut == std::string::npos ? given : given.substr(cut + 1);
}

// The stored path cut to its last whole folders that fit the field with the whole name. Cut
// on the decoded text: in a double-byte code page a '\' byte may be half a character.
std::string FitToField(const std::string& stored, Codepage cp, const std::string& given) {
  if (stored.size() <= kMaxStoredPath) return stored;
  PathText text;
  if (!DecoderFor(cp)(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), text))
    return stored;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' && text[i] != '/' && text[i] != ':') continue;
    std::string tail = PathToArchiveBytes(PathText(text.c_str() + i + 1), cp, "'" + given + "'");
    if (tail.size() <= kMaxStoredPath) return tail;
  }
  return stored;  // the name alone is too long: CheckName refuses it
}

int64_t FileSizeOf(const std::string& given, const PathText& native) {
  File f;
  if (!IsFile(native.c_str()) || !f.OpenRead(native.c_str()))
    throw PackError("cannot read file '" + given + "': " + WhyNoFile(native), 2);
  const int64_t size = f.Size();
  if (size < 0 || size > INT32_MAX)
    throw PackError("file '" + given + "' is too large (2 GB at most)", 2);
  return size;
}

// Problems with one file's name, as lines of the error; the stored path is fitted to the field.
void CheckName(Planned& p, Codepage cp, std::string& problems) {
  const std::string name = NativeNamePart(p.given);
  const std::string why = WindowsNameProblem(name);
  if (!why.empty()) problems += "\n  '" + Printable(p.given) + "': " + why;
  const size_t bytes = ToArchiveBytes(name, cp, "file name '" + p.given + "'").size();
  if (bytes > kMaxStoredPath) {
    problems += "\n  '" + Printable(p.given) + "': the name is " + std::to_string(bytes) +
                " bytes long; at most " + std::to_string(kMaxStoredPath) + " fit";
    return;
  }
  p.stored = FitToField(p.stored, cp, p.given);
}

// Every file's stored path, size and time; refuses, naming the files, what the extractor
// could not create as given. Nothing is written before this passes.
std::vector<Planned> Plan(const CreateOptions& o) {
  std::vector<Planned> plan(o.files.size());
  std::string problems;
  std::vector<std::string> names;
  for (size_t i = 0; i < o.files.size(); ++i) {
    Planned& p = plan[i];
    p.given = o.files[i];
    p.native = NativePath(p.given);
    p.size = FileSizeOf(p.given, p.native);
    p.stored = StoredPathOf(p.given, o.codepage);
    ModifiedTime(p.native.c_str(), p.stamp);
    CheckName(p, o.codepage, problems);
    names.push_back(NativeToUtf8(NativeNamePart(p.given)));
  }
  for (const auto& group : SameNameParts(names)) {
    problems += "\n  the same name, one file kept on extraction:";
    for (size_t i : group) problems += " '" + Printable(plan[i].given) + "'";
  }
  if (!problems.empty())
    throw PackError("names the extractor cannot create as given (nothing written):" + problems, 2);
  return plan;
}

std::vector<Piece> PiecesOf(const std::vector<Planned>& plan) {
  std::vector<Piece> pieces;
  for (size_t e = 0; e < plan.size(); ++e) {
    int64_t at = 0;
    do {
      const int64_t n = std::min<int64_t>(plan[e].size - at, kStreamPieceSize);
      pieces.push_back({e, at, n, at == 0, at + n == plan[e].size});
      at += n;
    } while (at < plan[e].size);
  }
  return pieces;
}

// Reads the piece with the window before it and deflates it.
Deflated DeflateOne(const Planned& p, const Piece& piece, int level) {
  Deflated d;
  const int64_t from = std::max<int64_t>(0, piece.offset - int64_t{kStreamWindow});
  const size_t dictN = static_cast<size_t>(piece.offset - from);
  ByteVector data(dictN + static_cast<size_t>(piece.size));
  File f;
  if (!f.OpenRead(p.native.c_str()) || !f.Seek(from) ||
      f.Read(data.data(), data.size()) != static_cast<int64_t>(data.size())) {
    d.error = "cannot read '" + p.given + "' (did it change while being archived?)";
    return d;
  }
  const uint8_t* bytes = data.data() + dictN;
  d.adler =
      static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), bytes, static_cast<uInt>(piece.size)));
  if (!DeflatePiece(data.data(), dictN, bytes, static_cast<size_t>(piece.size), level, piece.first,
                    piece.last, d.bytes))
    d.error = "cannot compress '" + p.given + "'";
  return d;
}

// Workers deflate pieces ahead of the writer, at most `window` of them finished or in hand, so
// memory stays bounded whatever the files' sizes; the writer takes them in order.
class PieceQueue {
 public:
  PieceQueue(const std::vector<Planned>& plan, const std::vector<Piece>& pieces, int level,
             int jobs)
      : plan_(plan), pieces_(pieces), level_(level), window_(size_t(jobs) * 2) {
    for (int i = 0; i < jobs; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~PieceQueue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (auto& w : workers_) w.join();
  }
  Deflated Take(size_t seq) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_.count(seq) != 0; });
    Deflated d = std::move(done_[seq]);
    done_.erase(seq);
    taken_ = seq + 1;
    changed_.notify_all();
    return d;
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock,
                    [&] { return stop_ || next_ >= pieces_.size() || next_ < taken_ + window_; });
      if (stop_ || next_ >= pieces_.size()) return;
      const size_t seq = next_++;
      lock.unlock();
      Deflated d = DeflateOne(plan_[pieces_[seq].entry], pieces_[seq], level_);
      lock.lock();
      done_[seq] = std::move(d);
      changed_.notify_all();
    }
  }

  const std::vector<Planned>& plan_;
  const std::vector<Piece>& pieces_;
  const int level_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<size_t, Deflated> done_;
  size_t next_ = 0, taken_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

void Check(WriteError e, const std::string& file) {
  switch (e) {
    case WriteError::None:
      return;
    case WriteError::CompressFailed:
      throw PackError("cannot compress '" + file + "'", 1);
    case WriteError::TooManyEntries:
      throw PackError("at most 1000 files fit in an archive", 2);
    case WriteError::PathTooLong:
    case WriteError::TooLarge:
      break;
  }
  throw PackError("the archive would exceed 2 GB", 2);
}

// A file created new beside target under a name nobody else holds (never through an existing
// file or link), removed again unless it was renamed into place.
class TempFile {
 public:
  TempFile(const PathText& target, const std::string& shown) : shown_(shown) {
    std::random_device seed;
    std::mt19937_64 random(seed() ^ (uint64_t(seed()) << 32));
    for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, ".lumo-pack-%016llx",
                    static_cast<unsigned long long>(random()));
      path_ = target;
      for (const char* c = suffix; *c; ++c) path_.Append(static_cast<PathChar>(*c));
      if (path_.Overflowed()) throw PackError("path too long: " + shown, 2);
      CreateMarkedTemporary(file, path_.c_str());
    }
    if (!file.IsOpen()) throw PackError("cannot write '" + shown + "': " + SystemReason(), 1);
  }
  ~TempFile() {
    file.Close();
    if (!kept_) RemoveFile(path_.c_str());
  }
  void RenameTo(const PathText& target) {
    file.Close();
    if (!RenameOver(path_.c_str(), target.c_str()))
      throw PackError("cannot write '" + shown_ + "': " + SystemReason(), 1);
    kept_ = true;
  }
  File file;

 private:
  PathText path_;
  std::string shown_;
  bool kept_ = false;
};

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

// Writes every entry to body in order; returns the body's size.
int64_t WriteBody(BodyFileWriter& body, const std::vector<Planned>& plan, const CreateOptions& o) {
  const std::vector<Piece> pieces = PiecesOf(plan);
  int64_t total = 0, done = 0;
  for (const Planned& p : plan) total += p.size;
  std::optional<ProgressBar> bar;
  if (o.progress) bar.emplace(*o.progress);
  PieceQueue queue(plan, pieces, o.level, o.jobs > 0 ? o.jobs : DefaultJobs());
  if (!body.Start()) throw PackError("cannot write '" + o.out + "': " + SystemReason(), 1);
  uint32_t adler = 1;
  for (size_t seq = 0; seq < pieces.size(); ++seq) {
    const Piece& piece = pieces[seq];
    const Planned& p = plan[piece.entry];
    if (piece.first)
      Check(body.BeginEntry(ShortText(p.stored.data(), p.stored.size()), p.stamp), p.given);
    Deflated d = queue.Take(seq);
    if (!d.error.empty()) throw PackError(d.error, 1);
    adler =
        piece.first ? d.adler : static_cast<uint32_t>(adler32_combine(adler, d.adler, piece.size));
    if (piece.last) StreamTail(adler, d.bytes);
    Check(body.AppendStream(d.bytes.data(), d.bytes.size()), p.given);
    if (piece.last) Check(body.EndEntry(p.size), p.given);
    done += piece.size;
    if (bar) bar->Show(PercentOf(done, total), p.given);
  }
  if (bar) bar->End();
  const int64_t size = body.Finish();
  if (size < 0) throw PackError("cannot write '" + o.out + "': " + SystemReason(), 1);
  return size;
}

}  // namespace

CreateSummary CreateArchive(const CreateOptions& options) {
  CreateOptions o = options;
  o.files = WithoutOutput(o.files, o, o.notes);
  if (o.stub.empty()) o.stub = BuiltInStub();
  CheckCreateOptions(o);
  const SettingsTrailer trailer = TrailerOf(o);
  const std::vector<Planned> plan = Plan(o);
  const ByteVector stub = ReadAll(o.stub, "stub");
  const PathText out = NativePath(o.out);
  const PathText bodyTarget = o.sideFile ? SideFilePath(o.out) : out;
  TempFile body(bodyTarget, o.sideFile ? kSideFileName : o.out);
  BodyFileWriter writer(body.file, o.sideFile ? 0 : stub.size());
  const int64_t bodySize = WriteBody(writer, plan, o);

  TempFile program(out, o.out);
  bool ok;
  if (o.sideFile) {
    // Marker absent: the extractor reads "setup.1" from its own folder.
    const ByteVector image = SideFileProgram(stub.data(), stub.size(), trailer);
    ok = program.file.Write(image.data(), image.size()) == static_cast<int64_t>(image.size());
  } else {
    ok = WriteSelfContainedImage(program.file, stub.data(), stub.size(), body.file, bodySize,
                                 trailer);
  }
  if (!ok) throw PackError("cannot write '" + o.out + "': " + SystemReason(), 1);
  if (o.sideFile) body.RenameTo(bodyTarget);
  program.RenameTo(out);
  CreateSummary summary;
  summary.files = static_cast<int>(plan.size());
  for (const Planned& p : plan) summary.bytesIn += p.size;
  for (const PathText* written : {&out, &bodyTarget}) {
    File f;
    if (written != &bodyTarget || o.sideFile)
      summary.bytesOut += f.OpenRead(written->c_str()) ? std::max<int64_t>(f.Size(), 0) : 0;
  }
  return summary;
}

}  // namespace lumo::pack
