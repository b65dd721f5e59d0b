/*
 * Implements lumo-pack's commands that read archives, along with the option checks and the
 * settings record used when creating one. Open is the path every reading command takes. It reads
 * the settings trailer and decides whether the file is a self-contained program, the program half
 * of a side-file pair, or a bare body, then opens the matching source. It then reads either a
 * layout-2 head and directory (deriving a key when a password can be asked) or the first layout's
 * file table. List, Test, Info and Extract each fill an OpenArchive through Open and branch on
 * whether layout2 is set. Text taken from an archive or the system reaches the terminal only
 * through Printable or PrintableArchiveText.
 */
#include "tools/lumo-pack/pack.h"

#ifdef _WIN32
#include <windows.h>  // the stored path's code page conversion
#endif

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "archive/scrambler.h"
#include "archive/writer.h"
#include "tools/lumo-pack/inputs.h"
#include "tools/lumo-pack/names.h"
#include "tools/lumo-pack/pack_internal.h"
#include "tools/lumo-pack/progress.h"
#include "tools/lumo-pack/shown.h"

namespace lumo::pack {

// The cause of a failure in words, for the terminal; empty when nothing is known.
static std::string CauseOf(const Status& s) {
  // Starting empty means Cause receives an empty string, not uninitialised bytes, when the status
  // carries no system error code.
  char system[256] = "";
  if (s.SystemError()) SystemErrorText(s.SystemError(), system, sizeof system);
  char cause[4 * PathText::kCapacity];
  s.Cause(cause, sizeof cause, system);
  // The cause is escaped as raw bytes, so a file name or system message with control characters
  // cannot change the terminal.
  return Printable(ToDisplay(cause, Codepage::Raw));
}

// The error's text and, when known, its cause.
static std::string TextOf(const Status& s) {
  const std::string cause = CauseOf(s);
  // Example: text "cannot read" with cause "access denied" gives "cannot read (access denied)";
  // with no cause the parentheses are left out.
  return s.text() + (cause.empty() ? std::string() : " (" + cause + ")");
}

ByteVector ReadAll(const std::string& path, const char* what) {
  PathText p = NativePath(path);
  File f;
  // A folder or missing path fails IsFile before any open is tried, and either failure is
  // explained by WhyNoFile from the native path.
  if (!IsFile(p.c_str()) || !f.OpenRead(p.c_str()))
    throw PackError(std::string("cannot read ") + what + " '" + path + "': " + WhyNoFile(p), 2);
  int64_t size = f.Size();
  // A negative Size is treated as a failure, and anything above INT32_MAX is refused with the 2 GB
  // limit the message states.
  if (size < 0 || size > INT32_MAX)
    throw PackError(std::string(what) + " '" + path + "' is too large (2 GB at most)", 2);
  ByteVector data(static_cast<size_t>(size));
  // One Read must return the whole size; a short read is reported with the system's reason rather
  // than yielding a truncated buffer.
  if (f.Read(data.data(), data.size()) != size)
    throw PackError(std::string("cannot read ") + what + " '" + path + "': " + SystemReason(), 2);
  return data;
}

// "setup.1" in the folder of the program path given.
PathText SideFilePath(const std::string& program) {
  PathText full, side;
  // Making the path absolute first gives FolderPart a real folder even for a bare relative name
  // such as "setup.exe".
  if (!FullPath(NativePath(program).c_str(), full))
    throw PackError("cannot make '" + program + "' absolute", 2);
  FolderPart(full.c_str(), side);
  for (const char* c = kSideFileName; *c; ++c) side.Append(static_cast<PathChar>(*c));
  // Overflow is checked once, after the last Append, rather than after each character.
  if (side.Overflowed()) throw PackError("path too long: " + program, 2);
  return side;
}

std::string StoredPathOf(const std::string& name, Codepage cp) {
  // The label names the file in escaped UTF-8 for ToArchiveBytes's message when a character does
  // not fit the code page.
  const std::string bytes =
      ToArchiveBytes(name, cp, "file name '" + Printable(NativeToUtf8(name)) + "'");
  // The root is prefixed only while root plus name fits kMaxStoredPath; a longer name is stored
  // bare, since the extractor keeps only what follows the last backslash anyway.
  return bytes.size() + kNeutralRoot.size() <= kMaxStoredPath ? kNeutralRoot + bytes : bytes;
}

namespace {

ShortText Field(const std::optional<std::string>& text, Codepage cp, const char* option,
                TrailerField field) {
  // An absent text becomes an empty field rather than an error.
  std::string bytes = text ? ToArchiveBytes(*text, cp, option) : std::string();
  // One byte of each field is kept out of the capacity, so a field of size 32 accepts at most 31
  // bytes of text.
  size_t capacity = TrailerFieldInfo(field).size - 1;
  if (bytes.size() > capacity)
    throw PackError(std::string(option) + " is " + std::to_string(bytes.size()) +
                        " bytes long; the field holds at most " + std::to_string(capacity),
                    2);
  return ShortText(bytes.data(), bytes.size());
}

std::string Bytes(const ShortText& t) {
  // Copies ShortText's unsigned bytes into a std::string for the text helpers.
  return std::string(reinterpret_cast<const char*>(t.data()), t.size());
}

}  // namespace

void CheckCreateOptions(const CreateOptions& o) {
  if (o.level < 0 || o.level > 9) throw PackError("--level must be 0 to 9", 2);
  if (o.files.empty()) throw PackError("no files to archive", 2);
  // Layout 0, the automatic choice, also passes, though the message names only the explicit
  // values.
  if (o.layout < 0 || o.layout > 2) throw PackError("--layout must be 1 or 2", 2);
  if (o.password && o.password->empty())
    throw PackError("an empty password would refuse every entry; leave the password out", 2);
  if (o.encrypt && !o.password)
    throw PackError("--encrypt needs a password: --password-file or --ask-password", 2);
  // Only layout 2 can be encrypted, so an explicit first layout conflicts with --encrypt; layout 0
  // passes this check.
  if (o.encrypt && o.layout == 1)
    throw PackError("--encrypt needs layout 2 (leave out --layout 1)", 2);
}

// The settings record: the texts scrambled, absent run command and password as the NoneMarker.
SettingsTrailer TrailerOf(const CreateOptions& o) {
  SettingsTrailer trailer;
  // Clearing first gives every field a defined value before the loop writes each one.
  ClearTrailer(trailer);
  // Each row ties an option's text to its name for error messages and to its trailer slot, so one
  // loop handles all seven fields.
  struct {
    const std::optional<std::string>& text;
    const char* option;
    TrailerField field;
  } fields[] = {
      {o.title, "--title", TrailerField::Title},
      {o.dest, "--dest", TrailerField::DestFolder},
      {o.description, "--description", TrailerField::Description},
      {o.about, "--about", TrailerField::AboutText},
      {o.run, "--run", TrailerField::RunCommand},
      {o.web, "--web", TrailerField::WebAddress},
      {o.password, "the password", TrailerField::Password},
  };
  for (auto& f : fields) {
    // Only the run command and the password have a NoneMarker; other absent texts go through Field
    // and are stored empty.
    if (!f.text && (f.field == TrailerField::RunCommand || f.field == TrailerField::Password)) {
      StoreNoneMarker(trailer, f.field);
      continue;
    }
    if (f.field == TrailerField::Password) {
      // The password has its own encoding through PasswordBytes and its own length check; a length
      // equal to the field size is already refused.
      const std::string pw = PasswordBytes(*f.text, o.codepage);
      if (pw.size() >= TrailerFieldInfo(f.field).size)
        throw PackError("the password is " + std::to_string(pw.size()) +
                            " bytes long; the field holds at most 32",
                        2);
      StorePlainField(trailer, f.field, ShortText(pw.data(), pw.size()));
      continue;
    }
    // Title, destination, description, about, web and a present run command are stored through
    // this path.
    StorePlainField(trailer, f.field, Field(f.text, o.codepage, f.option, f.field));
  }
  trailer.Overwrite = o.overwrite ? 1 : 0;
  trailer.ShowOptions = o.showOptions ? 1 : 0;
  return trailer;
}

namespace {

// A body starts with its entry count, 0 to 1000, or layout 2's mark; a program ("MZ") never does.
bool StartsLikeBody(const PathText& path) {
  File f;
  uint8_t head[4];
  // A file that cannot be opened or is shorter than four bytes counts as a body, so the caller
  // takes the bare-body path and reports that path's error.
  if (!f.OpenRead(path.c_str()) || f.Read(head, sizeof head) != sizeof head) return true;
  int32_t count;
  std::memcpy(&count, head, sizeof count);
  return (count >= 0 && count <= kMaxEntries) || IsLayout2Start(head);
}

void OpenProgramHalf(OpenArchive& a) {
  const PathText side = SideFilePath(a.path);
  char shown[PathText::kCapacity * 3];
  PathToUtf8(side.c_str(), shown, sizeof shown);
  // When "setup.1" is missing, RefuseWhatIsNoProgramHalf first gets the chance to name what the
  // file is; only if it returns is the missing side file reported.
  if (!IsFile(side.c_str())) RefuseWhatIsNoProgramHalf(a.path, a.trailer, a.nativePath);
  if (!IsFile(side.c_str()))
    throw PackError("'" + a.path + "' is the program half of a side-file pair, and its \"" +
                        kSideFileName + "\" is missing (looked for '" + shown + "')",
                    1);
  // A program half's settings are its own trailer, so hasSettings is true even though no archive
  // marker was found.
  a.programHalf = true;
  a.hasSettings = true;
  Status s = OpenArchiveSourceAt(a.trailer, a.nativePath.c_str(), a.source);
  if (!s) throw PackError("cannot open '" + std::string(shown) + "': " + TextOf(s), 1);
}

bool IsSideFileName(const std::string& path) {
  // With no separator, find_last_of returns npos and npos + 1 wraps to 0, so a bare name is taken
  // whole.
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  // Lower-casing makes the match ignore ASCII case, so "SETUP.1" counts too.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == kSideFileName;
}

// The settings of the one program half beside a "setup.1" given alone, so that its password
// still gates extraction. Several programs that could own it: refused rather than guessed.
void AdoptProgramBeside(OpenArchive& a) {
  if (!IsSideFileName(a.path)) return;
  std::error_code ec;
  // Errors are kept in ec rather than thrown: an unreadable folder yields no entries, and the body
  // is then extracted without settings.
  const auto folder = std::filesystem::absolute(a.path, ec).parent_path();
  std::vector<std::string> owners;
  SettingsTrailer found{};
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".exe" || !e.is_regular_file(ec)) continue;
    const PathText program = NativePath(e.path().string());
    SettingsTrailer t;
    // A candidate is kept only if it does not start like a body, has a readable trailer, and that
    // trailer lacks the archive marker, which makes it a program half rather than a self-contained
    // archive.
    if (StartsLikeBody(program) || !ReadSettingsTrailerAt(program.c_str(), t) ||
        HasArchiveMarker(t))
      continue;
    owners.push_back(e.path().filename().string());
    // found holds the last candidate's trailer; it is used only when exactly one candidate was
    // seen.
    found = t;
  }
  if (owners.size() > 1)
    throw PackError("several programs beside '" + a.path + "' may own it (" + owners[0] + ", " +
                        owners[1] + "); give the program instead",
                    1);
  if (owners.size() == 1) {
    a.trailer = found;
    a.hasSettings = true;
  }
}

}  // namespace

// The key of an encrypted archive from the password asked (derived once).
static std::unique_ptr<Layout2Key> OpenKey(Layout2Head& head, const PasswordAsk& ask) {
  // Without an ask function, an empty entry is derived like any other.
  std::string entry = ask ? ask() : std::string();
  auto key = std::make_unique<Layout2Key>();
  // The entry is UTF-8, as the key was made from.
  Status s =
      DeriveLayout2Key(head, reinterpret_cast<const uint8_t*>(entry.data()), entry.size(), *key);
  // The typed text is wiped right after derivation, before unsealing can throw, so it is not left
  // in the string's buffer.
  WipeSecret(entry.data(), entry.size());
  // Unsealing the head with the derived key is what tests the password; a wrong one fails here and
  // its text is thrown.
  if (s) s = UnsealLayout2Head(head, *key);
  if (!s) throw PackError(s.text(), 1);
  return key;
}

void Open(const std::string& path, OpenArchive& a, const PasswordAsk& ask) {
  a.path = path;
  a.nativePath = NativePath(path);
  RefuseWhatIsNoArchive(path, a.nativePath);
  Status s = ReadSettingsTrailerAt(a.nativePath.c_str(), a.trailer);
  // A program file that is not its image and a record: named for what it is when it can be.
  if (!s && std::strcmp(s.text(), kDamagedProgram) == 0)
    RefuseWhatIsNoProgramHalf(path, a.trailer, a.nativePath);
  if (!s) throw PackError("'" + path + "': " + TextOf(s), 1);
  // Only a trailer with the marker carries its own body; otherwise hasSettings stays false unless
  // a program half is recognised below.
  a.selfContained = HasArchiveMarker(a.trailer);
  a.hasSettings = a.selfContained;
  if (a.selfContained) {
    s = OpenArchiveSourceAt(a.trailer, a.nativePath.c_str(), a.source);
  } else if (!StartsLikeBody(a.nativePath)) {
    OpenProgramHalf(a);
  } else {
    // A bare body has no settings, so whatever the trailer read produced is cleared and later
    // NoneMarker checks see defined values.
    ClearTrailer(a.trailer);
    s = OpenBareBody(a.nativePath.c_str(), a.source);
  }
  if (!s) throw PackError("cannot open '" + path + "': " + TextOf(s), 1);
  if (IsLayout2Body(*a.source.reader(), a.source.BodyStart)) {
    a.layout2 = std::make_unique<Layout2Archive>();
    s = ReadLayout2Head(*a.source.reader(), a.source.BodyStart, a.layout2->head);
    if (s && a.layout2->head.Encrypted()) {
      // Without ask, the archive is left with layout2 set and no key; Extract turns that into the
      // encrypted-archive error, while the head can still be shown.
      if (!ask) return;  // the head is all that can be read
      a.key = OpenKey(a.layout2->head, ask);
    }
    // The key is null for an unencrypted archive.
    if (s) s = ReadLayout2(*a.source.reader(), a.source.BodyStart, *a.layout2, a.key.get());
    if (!s) throw PackError("'" + path + "': " + TextOf(s), 1);
    return;
  }
  s = ReadFileTable(*a.source.reader(), a.source.BodyStart, *a.table);
  if (!s) throw PackError("'" + path + "': " + TextOf(s), 1);
  // The extractor refuses an archive without entries.
  if (a.table->count == 0) throw PackError("'" + path + "': the archive holds no entries", 1);
}

// Names and texts from an archive reach the terminal only escaped.
static std::string StoredName(const EntryHeader& h, Codepage cp) {
  return PrintableArchiveText(Bytes(h.StoredPath()), cp);
}

// Warnings for names the extractor cannot create on Windows, or would put in one file.
static int WarnAboutNames(const FileTable& table, Codepage cp, std::ostream& out) {
  // Decoded names are collected for comparison the way Windows compares them; the escaped form is
  // used only for printing.
  std::vector<std::string> paths;
  int warnings = 0;
  for (int i = 0; i < table.count; ++i) {
    paths.push_back(ToDisplay(Bytes(table.entries[i].StoredPath()), cp));
    const std::string why = WindowsNameProblem(NamePartOf(paths.back()));
    if (why.empty()) continue;
    out << "warning: " << StoredName(table.entries[i], cp) << ": " << why << "\n";
    ++warnings;
  }
  // Each group of colliding names counts as one warning, however many entries it holds.
  for (const auto& group : SameNameParts(paths)) {
    out << "warning: the same name, only the last is kept on extraction:";
    for (size_t i : group) out << " " << StoredName(table.entries[i], cp);
    out << "\n";
    ++warnings;
  }
  return warnings;
}

int List(const std::string& path, Codepage cp, std::ostream& out, const PasswordAsk& ask) {
  OpenArchive a;
  Open(path, a, ask);
  if (a.layout2) return ListLayout2(*a.layout2, out);
  char line[64];
  out << "      Size     Packed  Name\n";
  int64_t size = 0, packed = 0;
  for (int i = 0; i < a.table->count; ++i) {
    const EntryHeader& h = a.table->entries[i];
    // The stream bounds are inclusive: first 100 and last 149 give 50 packed bytes. Widening to
    // int64 first keeps the subtraction from overflowing.
    int64_t p = int64_t{h.StreamLast()} - h.StreamFirst() + 1;
    std::snprintf(line, sizeof line, "%10" PRId32 " %10" PRId64 "  ", h.UnpackedSize(), p);
    out << line << StoredName(h, cp) << "\n";
    // The totals are int64, so many entries near the int32 limit still add up without overflow.
    size += h.UnpackedSize();
    packed += p;
  }
  std::snprintf(line, sizeof line, "%10" PRId64 " %10" PRId64 "  ", size, packed);
  out << line << a.table->count << (a.table->count == 1 ? " file\n" : " files\n");
  return 0;
}

int Test(const std::string& path, Codepage cp, std::ostream& out, const PasswordAsk& ask) {
  OpenArchive a;
  Open(path, a, ask);
  if (a.layout2) return TestLayout2(a, out);
  int bad = 0;
  for (int i = 0; i < a.table->count; ++i) {
    const EntryHeader& h = a.table->entries[i];
    // The sink counts inflated bytes without storing them.
    NullEntryTarget sink;
    InflateEnd how = InflateEnd::Complete;
    Status s =
        InflateEntry(*a.source.reader(), a.source.BodyStart, h, sink, nullptr, nullptr, &how);
    std::string verdict;
    // Going through int64 sign-extends a negative header size into a huge unsigned value, which no
    // written count matches.
    if (s.ok() && sink.written == static_cast<uint64_t>(static_cast<int64_t>(h.UnpackedSize()))) {
      verdict = "ok        ";
    } else if (s.ok()) {
      verdict = "wrong size (" + std::to_string(sink.written) + " bytes, header says " +
                std::to_string(h.UnpackedSize()) + ") ";
    } else if (how == InflateEnd::CutShort) {
      verdict = "cut short ";
    } else {
      verdict = "damaged   ";
    }
    // Only the "ok" verdict starts with 'o', so every other verdict counts as bad.
    if (verdict[0] != 'o') ++bad;
    out << verdict << StoredName(h, cp) << "\n";
  }
  out << (bad ? std::to_string(bad) + " of " + std::to_string(a.table->count) + " entries bad\n"
              : "all " + std::to_string(a.table->count) + " entries ok\n");
  const int warnings = WarnAboutNames(*a.table, cp, out);
  // Name warnings alone make the exit status 1, even when every entry inflates.
  return bad || warnings ? 1 : 0;
}

int Info(const std::string& path, Codepage cp, std::ostream& out) {
  OpenArchive a;
  // No password is asked, so an encrypted layout-2 archive is read only as far as its head.
  Open(path, a);
  if (!a.hasSettings) {
    out << "Kind: bare archive body (no settings)\nEntries: "
        << (a.layout2 ? a.layout2->directory.count() : uint64_t(a.table->count)) << "\n";
    return 0;
  }
  const SettingsTrailer& t = a.trailer;
  // Layout-2 settings are described by InfoLayout2; the trailer texts below belong to the first
  // layout.
  if (a.layout2) return InfoLayout2(a, out);
  auto text = [&](TrailerField f) { return PrintableArchiveText(Bytes(PlainField(t, f)), cp); };
  if (a.selfContained)
    out << "Kind: self-contained program\n"
        << "Body: " << t.BodyStart << " to " << t.BodyLast << "\n";
  else
    out << "Kind: side-file pair (settings from the program, body from \"" << kSideFileName
        << "\")\n";
  out << "Title: " << text(TrailerField::Title) << "\n"
      << "Destination folder: " << text(TrailerField::DestFolder) << "\n"
      << "Description: " << text(TrailerField::Description) << "\n"
      << "About text: " << text(TrailerField::AboutText) << "\n"
      << "Overwrite: " << (t.Overwrite ? "yes" : "no") << "\n"
      << "Run after extraction: "
      << (IsNoneMarker(t.RunCommand) ? std::string("none") : text(TrailerField::RunCommand)) << "\n"
      << "Show options: " << (t.ShowOptions ? "yes" : "no") << "\n"
      << "Web address: " << text(TrailerField::WebAddress) << "\n"
      << "Password: " << (IsNoneMarker(t.Password) ? "none" : "set") << "\n"
      << "Entries: " << a.table->count << "\n";
  return 0;
}

namespace {

class CliHooks final : public ExtractionHooks {
 public:
  CliHooks(const PathText& folder, bool terminal, std::ostream& out)
      : folder_(folder), terminal_(terminal), out_(out) {}
  void DestinationFolder(PathText& out) override { out = folder_; }
  void ShowStatus(const PathChar* name) override {
    char utf8[PathText::kCapacity * 3];
    PathToUtf8(name, utf8, sizeof utf8);
    name_ = utf8;
    // Each ShowStatus call counts one file, and Extract reports this count as the number of files
    // extracted.
    ++files;
    if (terminal_)
      Draw();
    else
      out_ << Printable(name_) << "\n";
  }
  void ShowProgress(int percent) override {
    if (percent == percent_) return;  // one write per 4 KB: redraw only on a change
    percent_ = percent;
    if (terminal_) Draw();
  }
  bool CompletionActions(const SettingsTrailer&) override {
    completed = true;
    if (terminal_) bar_.End();
    return true;
  }
  void RequestEnd() override {}
  int files = 0;
  bool completed = false;

 private:
  void Draw() { bar_.Show(percent_, name_); }
  PathText folder_;
  bool terminal_;
  std::ostream& out_;
  // Declared after out_, so the member order guarantees that out_ is bound before the bar is built
  // from it.
  ProgressBar bar_{out_};
  std::string name_;
  int percent_ = 0;
};

}  // namespace

int Extract(const ExtractOptions& o, std::ostream& out, std::ostream& err) {
  OpenArchive a;
  // Checks the archive (and an encrypted one's password) before anything is created.
  Open(o.archive, a, o.askPassword);
  // A bare "setup.1" takes the settings, and with them the password, of the single program beside
  // it.
  if (!a.hasSettings) AdoptProgramBeside(a);
  // A missing key here means only the head was read, which happens when no askPassword was given.
  if (a.layout2 && a.layout2->head.Encrypted() && !a.key)
    throw PackError(std::string("'") + o.archive + "': " + kLayout2Encrypted, 1);

  if (a.hasSettings && !IsNoneMarker(a.trailer.Password)) {
    std::string entry = o.askPassword ? o.askPassword() : std::string();
    std::string bytes;
    try {
      // Layout 2 keeps the password in UTF-8, whatever the code page of the first layout.
      bytes = PasswordBytes(entry, a.layout2 ? Codepage::Raw : o.codepage);
    } catch (const PackError&) {
      bytes.clear();  // a character the archive cannot hold cannot match
    }
    // A password too long for ShortText is treated as wrong rather than thrown.
    if (bytes.size() > ShortText::kCapacity ||
        !PasswordAccepted(a.trailer, ShortText(bytes.data(), bytes.size()))) {
      // A wrong password returns before any folder is created.
      err << kWrongPassword << "\n";
      return 1;
    }
  }

  PathText folder = NativePath(o.outDir);
  std::error_code ec;
  // Errors from create_directories are kept in ec; IsFolder decides, so a folder that already
  // exists passes.
  std::filesystem::create_directories(std::filesystem::path(folder.c_str()), ec);
  if (!IsFolder(folder.c_str())) {
    err << "lumo-pack: cannot create the folder '" << o.outDir
        << "': " << (ec ? ec.message() : "a file of that name is in the way") << "\n";
    return 1;
  }

  CliHooks hooks(folder, o.terminal, out);
  RunOptions options;
  options.decode = DecoderFor(o.codepage);
  // Workers inflate while this thread puts each finished file in place; one job is one worker.
  ParallelExtraction parallel(o.jobs > 0 ? o.jobs : ProcessorCount());
  options.allEntries = &parallel;
  options.jobs = o.jobs > 0 ? o.jobs : ProcessorCount();
  // The source and table that Open checked are the ones extracted.
  options.table = a.table.get();
  options.key = a.key.get();
  Status s = ExtractionRunOn(a.trailer, a.source, hooks, options);
  if (!s) {
    // The newline ends a partly drawn progress line before the error is printed.
    if (o.terminal) out << "\n";
    err << "lumo-pack: extraction failed: " << s.text() << "\n";
    const std::string cause = CauseOf(s);
    if (!cause.empty()) err << "lumo-pack: cause: " << cause << "\n";
    return 1;
  }
  out << "extracted " << hooks.files << (hooks.files == 1 ? " file" : " files") << " into "
      << o.outDir << "\n";
  // The run-after command is only printed, never run. Layout 2's text is escaped as UTF-8, while
  // the first layout's text is decoded with the code page.
  if (a.layout2) {
    const Layout2Head& h = a.layout2->head;
    const Layout2Text& run = h.Text(ArchiveText::RunCommand);
    if (h.HasRunCommand())
      out << "run-after command (not started): "
          << Printable(std::string(reinterpret_cast<const char*>(run.bytes), run.size)) << "\n";
  } else if (a.hasSettings && !IsNoneMarker(a.trailer.RunCommand))
    out << "run-after command (not started): "
        << PrintableArchiveText(Bytes(PlainField(a.trailer, TrailerField::RunCommand)), o.codepage)
        << "\n";
  return 0;
}

}  // namespace lumo::pack
