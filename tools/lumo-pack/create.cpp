// lumo-pack create: names checked before anything is written, entries deflated in pieces on
// every core, the body streamed to a temporary file, the output renamed into place at the end.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "tools/lumo-pack/inputs.h"
#include "tools/lumo-pack/names.h"
#include "tools/lumo-pack/shown.h"
#include "tools/lumo-pack/pack_internal.h"
#include "tools/lumo-pack/progress.h"

namespace lumo::pack {

namespace {

struct Planned {
  std::string given, stored;
  PathText native;
  double stamp = 0;
  int64_t size = 0;
  // Layout 2: the path inside the archive (UTF-8, '/' between folders), a folder or a file.
  std::string path;
  bool folder = false;
  uint64_t fileTime = 0;
};

// One piece of one entry's stream, in the order the body holds them. A piece that stands alone
// (layout 2) is a whole zlib stream of its own.
struct Piece {
  size_t entry;
  int64_t offset, size;
  bool first, last;
  bool alone = false;
};

struct Deflated {
  ByteVector bytes;
  uint32_t adler = 0;
  std::string error;
};

// The name part as the file system gave it: after the last '/' (and on Windows '\').
std::string NativeNamePart(const std::string& given) {
#ifdef _WIN32
  // Split after decoding: in a double-byte ANSI code page '\' may be a character's second byte.
  const PathText path = NativePath(given);
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == L'\\' || path[i] == L'/') start = i + 1;
  return PathToArchiveBytes(PathText(path.c_str() + start), Codepage::Ansi, "'" + given + "'");
#else
  const size_t cut = given.rfind('/');
  return cut == std::string::npos ? given : given.substr(cut + 1);
#endif
}

// The file's size; limit: the largest the layout takes.
int64_t FileSizeOf(const std::string& given, const PathText& native,
                   int64_t limit = int64_t{kLayout2MaxFileSize - 1}) {
  File f;
  if (!IsFile(native.c_str()) || !f.OpenRead(native.c_str()))
    throw PackError("cannot read file '" + given + "': " + WhyNoFile(native), 2);
  const int64_t size = f.Size();
  if (size < 0 || size > limit)
    throw PackError("file '" + given + "' is too large (" +
                        (limit == INT32_MAX ? std::string("2 GB at most in the first layout")
                                            : std::string("larger than layout 2 takes")) +
                        ")",
                    2);
  return size;
}

// Problems with one file's name and its path field, as lines of the error.
void CheckName(const Planned& p, std::string& problems) {
  const std::string why = WindowsNameProblem(NativeToUtf8(NativeNamePart(p.given)));
  if (!why.empty()) problems += "\n  '" + Printable(NativeToUtf8(p.given)) + "': " + why;
  if (p.stored.size() > kMaxStoredPath)
    problems += "\n  '" + Printable(NativeToUtf8(p.given)) + "': the name is " +
                std::to_string(p.stored.size()) + " bytes long; at most " +
                std::to_string(kMaxStoredPath) + " fit";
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
    p.size = FileSizeOf(p.given, p.native, INT32_MAX);
    p.stored = StoredPathOf(NativeNamePart(p.given), o.codepage);
    ModifiedTime(p.native.c_str(), p.stamp);
    CheckName(p, problems);
    names.push_back(NativeToUtf8(NativeNamePart(p.given)));
  }
  for (const auto& group : SameNameParts(names)) {
    problems += "\n  the same name, one file kept on extraction:";
    for (size_t i : group) problems += " '" + Printable(NativeToUtf8(plan[i].given)) + "'";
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

// Reads the piece with the window before it (none when it stands alone) and deflates it.
Deflated DeflateOne(const Planned& p, const Piece& piece, int level) {
  Deflated d;
  const int64_t from =
      piece.alone ? piece.offset : std::max<int64_t>(0, piece.offset - int64_t{kStreamWindow});
  const size_t dictN = static_cast<size_t>(piece.offset - from);
  ByteVector data(dictN + static_cast<size_t>(piece.size));
  File f;
  if (!f.OpenRead(p.native.c_str()) || !f.Seek(from) ||
      f.Read(data.data(), data.size()) != static_cast<int64_t>(data.size())) {
    d.error = "cannot read '" + p.given + "' (did it change while being archived?)";
    return d;
  }
  const uint8_t* bytes = data.data() + dictN;
  if (piece.alone) {
    if (!DeflateLayout2Piece(bytes, static_cast<size_t>(piece.size), level, d.bytes))
      d.error = "cannot compress '" + p.given + "'";
    return d;
  }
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

// ---- Layout 2: folder trees, UTF-8 names, any count and size ----

namespace fs = std::filesystem;

// Programs Windows will not start: past this, the body goes beside the program.
constexpr uint64_t kProgramLimit = kLayout2ImageLimit;
// Room left in a path for the destination folder the user picks.
constexpr size_t kMaxTreePath = 768;

// '/' between the elements on every system: a path inside a tree as layout 2 stores it.
std::string Utf8Of(const fs::path& p) {
  const std::u8string u = p.generic_u8string();
  return std::string(u.begin(), u.end());
}

// A file given by name, or one found in a tree.
Planned PlannedFile(const std::string& given, const std::string& path) {
  Planned p;
  p.given = given;
  p.native = NativePath(given);
  p.size = FileSizeOf(given, p.native);
  ModifiedTime(p.native.c_str(), p.stamp);
  ModifiedFileTime(p.native.c_str(), p.fileTime);
  p.path = path;
  return p;
}

// The name a folder argument is stored under: its own name ("pkg/" and "./pkg" give "pkg").
std::string TreeName(const std::string& given) {
  std::error_code ec;
  fs::path p = fs::path(given).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  if (p.filename() == "." || p.filename() == ".." || p.empty())
    p = fs::absolute(p, ec).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return Utf8Of(p.filename());
}

// The folder and everything under it, in name order, under the folder's own name. Links are
// refused: following one could take files from outside the tree.
void GatherTree(const std::string& given, std::vector<Planned>& out) {
  const std::string root = TreeName(given);
  Planned top;
  top.given = given;
  top.path = root;
  top.folder = true;
  ModifiedFileTime(NativePath(given).c_str(), top.fileTime);
  out.push_back(top);
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(fs::path(given), ec), end; !ec && it != end;
       it.increment(ec))
    found.push_back(it->path());
  if (ec) throw PackError("cannot read the folder '" + given + "': " + ec.message(), 2);
  std::sort(found.begin(), found.end());
  for (const fs::path& f : found) {
    const std::string shown = f.string();
    const fs::file_status st = fs::symlink_status(f, ec);
    const std::string path = root + "/" + Utf8Of(f.lexically_relative(fs::path(given)));
    if (fs::is_symlink(st))
      throw PackError(
          "'" + Printable(NativeToUtf8(shown)) +
              "' is a symbolic link; links in a folder are not archived (nothing written)",
          2);
    if (fs::is_directory(st)) {
      Planned d;
      d.given = shown;
      d.path = path;
      d.folder = true;
      ModifiedFileTime(NativePath(shown).c_str(), d.fileTime);
      out.push_back(d);
    } else if (fs::is_regular_file(st)) {
      out.push_back(PlannedFile(shown, path));
    } else {
      throw PackError("'" + Printable(NativeToUtf8(shown)) +
                          "' is neither a file nor a folder (nothing written)",
                      2);
    }
  }
}

// Every entry the arguments name: files by their name alone, folders with their whole tree.
std::vector<Planned> Gather(const CreateOptions& o, bool& trees) {
  std::vector<Planned> all;
  trees = false;
  for (const std::string& given : o.files) {
    const PathText native = NativePath(given);
    if (IsFolder(native.c_str()) && !IsLink(native.c_str())) {
      trees = true;
      GatherTree(given, all);
    } else {
      all.push_back(PlannedFile(given, NativeToUtf8(NativeNamePart(given))));
    }
  }
  return all;
}

// Whether a text fits its field of the first layout's settings record in the code page.
bool TextFitsRecord(const std::optional<std::string>& text, Codepage cp, TrailerField field) {
  if (!text) return true;
  try {
    return ToArchiveBytes(*text, cp, "text").size() < TrailerFieldInfo(field).size;
  } catch (const PackError&) {
    return false;
  }
}

bool PasswordFitsRecord(const CreateOptions& o) {
  try {
    return !o.password || PasswordBytes(*o.password, o.codepage).size() <
                              TrailerFieldInfo(TrailerField::Password).size;
  } catch (const PackError&) {
    return false;
  }
}

// The first layout holds the content: flat, at most 1,000 files each under 2 GB, every name
// and text in the code page and its field.
bool FitsFirstLayout(const CreateOptions& o, const std::vector<Planned>& all, bool trees) {
  if (trees || all.size() > static_cast<size_t>(kMaxEntries)) return false;
  int64_t total = 0;
  for (const Planned& p : all) {
    total += p.size;
    if (p.size > INT32_MAX / 2 || total > INT32_MAX / 2) return false;
    try {
      if (StoredPathOf(NativeNamePart(p.given), o.codepage).size() > kMaxStoredPath) return false;
    } catch (const PackError&) {
      return false;
    }
  }
  return TextFitsRecord(o.title, o.codepage, TrailerField::Title) &&
         TextFitsRecord(o.dest, o.codepage, TrailerField::DestFolder) &&
         TextFitsRecord(o.description, o.codepage, TrailerField::Description) &&
         TextFitsRecord(o.about, o.codepage, TrailerField::AboutText) &&
         TextFitsRecord(o.run, o.codepage, TrailerField::RunCommand) &&
         TextFitsRecord(o.web, o.codepage, TrailerField::WebAddress) && PasswordFitsRecord(o);
}

// Paths the extractor would refuse or put in one place, named, before anything is written.
void CheckTreeNames(const std::vector<Planned>& all) {
  std::string problems;
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < all.size(); ++i) {
    const Planned& p = all[i];
    std::string why;
    for (size_t at = 0; at <= p.path.size() && why.empty();) {
      const size_t end = std::min(p.path.find('/', at), p.path.size());
      why = WindowsNameProblem(p.path.substr(at, end - at));
      at = end + 1;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(p.path.data());
    if (why.empty() && !Layout2PathAllowed(bytes, p.path.size()))
      why = "not a name the extractor can create (valid UTF-8 without \\ : < > \" | ? *)";
    if (why.empty() && p.path.size() > kMaxTreePath)
      why = "the path is " + std::to_string(p.path.size()) + " bytes long; at most " +
            std::to_string(kMaxTreePath) + " leave room for the destination folder";
    if (!why.empty()) problems += "\n  '" + Printable(p.path) + "': " + why;
    const auto [place, fresh] = seen.emplace(WindowsUpperCase(p.path), i);
    if (!fresh)
      problems += "\n  the same path twice (Windows ignores case): '" +
                  Printable(all[place->second].path) + "' and '" + Printable(p.path) + "'";
  }
  if (!problems.empty())
    throw PackError("paths the extractor cannot create as given (nothing written):" + problems, 2);
}

std::vector<Piece> PiecesOfTree(const std::vector<Planned>& all) {
  std::vector<Piece> pieces;
  for (size_t e = 0; e < all.size(); ++e) {
    for (int64_t at = 0; !all[e].folder && at < all[e].size; at += kLayout2PieceSize) {
      const int64_t n = std::min<int64_t>(all[e].size - at, kLayout2PieceSize);
      pieces.push_back({e, at, n, at == 0, at + n == all[e].size, true});
    }
  }
  return pieces;
}

Layout2Texts TextsOf(const CreateOptions& o) {
  Layout2Texts t;
  const std::optional<std::string>* texts[] = {&o.title, &o.dest, &o.description,
                                               &o.about, &o.run,  &o.web};
  static const char* const kOptions[] = {"--title", "--dest", "--description",
                                         "--about", "--run",  "--web"};
  for (int i = 0; i < kArchiveTextCount; ++i) {
    if (*texts[i]) t.text[i] = NativeToUtf8(**texts[i]);
    if (t.text[i].size() > kLayout2MaxText)
      throw PackError(std::string(kOptions[i]) + " is " + std::to_string(t.text[i].size()) +
                          " bytes long; at most " + std::to_string(kLayout2MaxText) + " fit",
                      2);
  }
  t.hasRun = o.run.has_value();
  return t;
}

// The settings record of a layout-2 archive: texts in the head, the password (UTF-8) here.
SettingsTrailer Layout2Trailer(const CreateOptions& o) {
  SettingsTrailer trailer;
  ClearTrailer(trailer);
  StoreNoneMarker(trailer, TrailerField::RunCommand);
  if (o.encrypt) {
    // The password opens the key; it is stored nowhere.
    StoreNoneMarker(trailer, TrailerField::Password);
  } else if (o.password) {
    const std::string& pw = *o.password;  // UTF-8
    if (!StorePlainField(trailer, TrailerField::Password, ShortText(pw.data(), pw.size())) ||
        pw.size() > TrailerFieldInfo(TrailerField::Password).size - 1)
      throw PackError("the password is longer than 32 bytes", 2);
  } else {
    StoreNoneMarker(trailer, TrailerField::Password);
  }
  trailer.Overwrite = o.overwrite ? 1 : 0;
  trailer.ShowOptions = o.showOptions ? 1 : 0;
  return trailer;
}

int64_t WriteTreeBody(Layout2Writer& body, const std::vector<Planned>& all,
                      const CreateOptions& o) {
  const std::vector<Piece> pieces = PiecesOfTree(all);
  int64_t total = 0, done = 0;
  for (const Planned& p : all) total += p.size;
  std::optional<ProgressBar> bar;
  if (o.progress) bar.emplace(*o.progress);
  PieceQueue queue(all, pieces, o.level, o.jobs > 0 ? o.jobs : DefaultJobs());
  if (o.encrypt) {
    const std::string& pw = *o.password;  // UTF-8
    const bool fits = pw.size() <= kLayout2MaxPassword;
    const bool ok = fits && body.Encrypt(pw, o.iterations);
    if (!fits)
      throw PackError(
          "the password is longer than " + std::to_string(kLayout2MaxPassword) + " bytes", 2);
    if (!ok) throw PackError("the system's cryptography failed; nothing was written", 1);
  }
  if (!body.Start(TextsOf(o)))
    throw PackError("cannot write '" + o.out + "': " + SystemReason(), 1);
  size_t seq = 0;
  for (const Planned& p : all) {
    if (p.folder) {
      body.AddFolder(p.path, p.fileTime);
      continue;
    }
    body.BeginFile(p.path, p.fileTime, static_cast<uint64_t>(p.size));
    for (; seq < pieces.size() && &all[pieces[seq].entry] == &p; ++seq) {
      Deflated d = queue.Take(seq);
      if (!d.error.empty()) throw PackError(d.error, 1);
      if (!body.AddPiece(d.bytes.data(), d.bytes.size()))
        throw PackError("cannot write '" + o.out + "': " + SystemReason(), 1);
      done += pieces[seq].size;
      if (bar) bar->Show(PercentOf(done, total), p.given);
    }
  }
  if (bar) bar->End();
  const int64_t size = body.Finish(o.level);
  if (size < 0) throw PackError("cannot write '" + o.out + "': " + SystemReason(), 1);
  return size;
}

// Returns whether the body went beside the program ("setup.1").
bool CreateLayout2(const CreateOptions& o, const std::vector<Planned>& all,
                   const ByteVector& stub) {
  CheckTreeNames(all);
  const SettingsTrailer trailer = Layout2Trailer(o);
  const PathText out = NativePath(o.out);
  const PathText side = SideFilePath(o.out);
  TempFile body(side, kSideFileName);
  Layout2Writer writer(body.file);
  const int64_t bodySize = WriteTreeBody(writer, all, o);
  const bool beside =
      o.sideFile || uint64_t(stub.size()) + 8 + uint64_t(bodySize) + kTrailerSize > kProgramLimit;
  if (beside && !o.sideFile)
    std::cerr << "lumo-pack: the archive passes 4 GiB, which Windows does not start: its body is "
                 "written to \""
              << kSideFileName << "\" beside '" << o.out << "'\n";
  TempFile program(out, o.out);
  bool ok;
  if (beside) {
    // The program vouches for its side file: a signature over it covers the body too.
    PairRecord pair;
    if (!MakePairRecord(body.file, static_cast<uint64_t>(bodySize), pair))
      throw PackError("cannot read back '" + std::string(kSideFileName) + "': " + SystemReason(),
                      1);
    const ByteVector image = SideFileProgram(stub.data(), stub.size(), trailer, &pair);
    ok = program.file.Write(image.data(), image.size()) == static_cast<int64_t>(image.size());
  } else {
    ok = WriteSelfContainedImage(program.file, stub.data(), stub.size(), body.file, bodySize,
                                 trailer, kProgramLimit);
  }
  if (!ok) throw PackError("cannot write '" + o.out + "': " + SystemReason(), 1);
  if (beside) body.RenameTo(side);
  program.RenameTo(out);
  return beside;
}

// What was made: the files, their bytes, and the bytes of the program (and "setup.1") written.
CreateSummary SummaryOf(const CreateOptions& o, const std::vector<Planned>& all, bool beside) {
  CreateSummary summary;
  for (const Planned& p : all) {
    if (p.folder) continue;
    ++summary.files;
    summary.bytesIn += p.size;
  }
  const PathText out = NativePath(o.out);
  for (const PathText& written : {out, beside ? SideFilePath(o.out) : out}) {
    File f;
    if (f.OpenRead(written.c_str())) summary.bytesOut += std::max<int64_t>(f.Size(), 0);
    if (!beside) break;
  }
  return summary;
}

}  // namespace

CreateSummary CreateArchive(const CreateOptions& options) {
  CreateOptions o = options;
  const OutputFiles output(o);
  o.files = output.LeftOut(o.files, o.notes);
  if (o.stub.empty()) o.stub = BuiltInStub();
  CheckCreateOptions(o);
  bool trees = false;
  std::vector<Planned> all = Gather(o, trees);
  // Inside a folder given, too, the output is no input.
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const Planned& p) {
                             return !p.folder && output.IsOutput(p.given, p.native, o.notes);
                           }),
            all.end());
  const bool second =
      o.layout == 2 || o.encrypt || (o.layout == 0 && !FitsFirstLayout(o, all, trees));
  bool beside = o.sideFile;
  if (second) {
    if (all.empty()) throw PackError("no files to archive", 2);
    beside = CreateLayout2(o, all, ReadAll(o.stub, "stub"));
  } else {
    if (trees) throw PackError("folders need layout 2 (leave out --layout 1)", 2);
    CreateFirstLayout(o);
  }
  return SummaryOf(o, all, beside);
}

void CreateFirstLayout(const CreateOptions& options) {
  const CreateOptions& o = options;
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
}

}  // namespace lumo::pack
