#include "ui/launch.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "archive/file_table.h"
#include "archive/layout2_extract.h"
#include "components/execfile.h"

using namespace lumo;

LaunchOptions& Launch = *new LaunchOptions();  // on the heap: three paths of .data otherwise
int Outcome = kExitCancelled;

namespace {
Status RunOwnArchive(const SettingsTrailer& trailer, ExtractionHooks& hooks) {
  RunOptions options;
  options.key = RunKey;
  return ExtractionRun(trailer, hooks, options);
}
}  // namespace
Status (*ReadTrailer)(SettingsTrailer&) = ReadSettingsTrailer;
bool (*ReadArchiveHead)(const SettingsTrailer&, Layout2Head&) = ReadOwnLayout2Head;
Status (*RunExtraction)(const SettingsTrailer&, ExtractionHooks&) = RunOwnArchive;

namespace {

bool Space(wchar_t c) { return c == L' ' || c == L'\t'; }

// What follows the switch name at s (letters in any case), or null when s does not start so.
const wchar_t* After(const wchar_t* s, const char* name) {
  for (; *name; ++name, ++s) {
    wchar_t c = *s >= L'a' && *s <= L'z' ? wchar_t(*s - 32) : *s;
    if (c != static_cast<wchar_t>(*name)) return nullptr;
  }
  return s;
}

bool Option(const wchar_t* arg, LaunchOptions& o) {
  const wchar_t* rest;
  if ((rest = After(arg, "/S")) && !*rest) return o.silent = true;
  if ((rest = After(arg, "/WAIT")) && !*rest) return o.wait = true;
  if ((rest = After(arg, "/NORUN")) && !*rest) return o.noRun = true;
  if ((rest = After(arg, "/?")) && !*rest) return o.help = true;
  if ((rest = After(arg, "/PASSWORDFILE="))) return *rest && o.passwordFile.Assign(rest);
  if ((rest = After(arg, "/LOG="))) return *rest && o.log.Assign(rest);
  return false;
}

}  // namespace

bool ParseLaunchOptions(const wchar_t* p, LaunchOptions& o) {
  // The program's own name, as Windows splits it off.
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) {
    }
    if (*p) ++p;
  } else {
    while (*p && !Space(*p)) ++p;
  }
  bool good = true;  // every argument is looked at, so that a /S after a bad one still counts
  for (;;) {
    while (Space(*p)) ++p;
    if (!*p) return good;
    o.given = true;
    if (const wchar_t* v = After(p, "/D=")) {
      size_t n = PathLength(v);
      while (n > 0 && Space(v[n - 1])) --n;
      return good && n > 0 && o.dest.Append(v, n);
    }
    // One argument: up to a space outside quotes; the quotes are dropped.
    wchar_t arg[PathText::kCapacity];
    size_t n = 0;
    bool quoted = false;
    for (; *p && (quoted || !Space(*p)); ++p) {
      if (*p == L'"')
        quoted = !quoted;
      else if (n + 1 < PathText::kCapacity)
        arg[n++] = *p;
    }
    arg[n] = 0;
    good = Option(arg, o) && good;
  }
}

void ShowUsage() {
  MessageBoxA(nullptr,
              "/S /NORUN /WAIT /PASSWORDFILE=file /LOG=file /D=folder\n\nExit: 0 done, 1 failed, "
              "2 password, 3 cancelled, 4 bad command line",
              nullptr, MB_OK);
}

// An archive text's bytes: UTF-8 from a layout-2 head, else the record's field unscrambled.
void TextBytes(const SettingsTrailer& trailer, const Layout2Head* head2, ArchiveText which,
               ShortText& plain, const uint8_t*& bytes, size_t& n) {
  if (head2) {
    bytes = head2->Text(which).bytes;
    n = head2->Text(which).size;
    return;
  }
  plain = PlainField(trailer, static_cast<TrailerField>(which));
  bytes = plain.data();
  n = plain.size();
}

namespace {

// The text as a path: UTF-8 in layout 2 (with '/' as '\\' when slashes), else the ANSI code
// page.
bool TextPath(const SettingsTrailer& trailer, const Layout2Head* head2, ArchiveText which,
              PathText& out, bool slashes) {
  ShortText plain;
  const uint8_t* bytes;
  size_t n;
  TextBytes(trailer, head2, which, plain, bytes, n);
  PathText text;
  if (!CodePageToPath(head2 ? kUtf8CodePage : kAnsiCodePage, bytes, n, text)) return false;
  out.Clear();
  for (size_t i = 0; i < text.size(); ++i)
    out.Append(text[i] == '/' && head2 && slashes ? L'\\' : text[i]);
  return !out.Overflowed();
}

}  // namespace

void DefaultDestination(const SettingsTrailer& trailer, const Layout2Head* head2, PathText& out) {
  out.Clear();
  ShortText plain;
  const uint8_t* bytes;
  size_t n;
  TextBytes(trailer, head2, ArchiveText::DestFolder, plain, bytes, n);
  if (head2 ? n == 0 : StoredField(trailer, TrailerField::DestFolder).empty()) {
    CurrentFolder(out);
  } else if (n == 4 && memcmp(bytes, "TEMP", 4) == 0) {
    TempFolder(out);
  } else if (n == 7 && memcmp(bytes, "COURANT", 7) == 0) {
    CurrentFolder(out);
  } else {
    TextPath(trailer, head2, ArchiveText::DestFolder, out, false);
  }
}

void MakeDestination(const PathText& folder) {
  if (!folder.Overflowed() && !folder.empty()) MakeFolderPath(folder.c_str());
}

Layout2Key* RunKey;

namespace {

bool PasswordMatches(const SettingsTrailer& trailer, const Layout2Head* head2,
                     const wchar_t* entry) {
  ShortText typed;
  size_t n = 0;
  bool accepted = PathToCodePage(head2 ? kUtf8CodePage : kAnsiCodePage, entry, PathLength(entry),
                                 typed.data(), typed.kCapacity, n);
  typed.resize(n);
  accepted = accepted && PasswordAccepted(trailer, typed);
  typed.Wipe();
  return accepted;
}

bool OpenArchiveKey(Layout2Head& head, const wchar_t* entry) {
  uint8_t bytes[kLayout2MaxPassword];
  size_t n = 0;
  Layout2Key* key = new Layout2Key;
  bool opened = PathToCodePage(kUtf8CodePage, entry, PathLength(entry), bytes, sizeof bytes, n) &&
                DeriveLayout2Key(head, bytes, n, *key) && UnsealLayout2Head(head, *key);
  SecureZeroMemory(bytes, sizeof bytes);
  if (!opened) {
    delete key;
    return false;
  }
  delete RunKey;
  RunKey = key;
  return true;
}

}  // namespace

bool AsksPassword(const SettingsTrailer& trailer, const Layout2Head* head2) {
  return !IsNoneMarker(trailer.Password) || (head2 && head2->Encrypted());
}

bool PasswordOpens(const SettingsTrailer& trailer, Layout2Head* head2, const wchar_t* entry) {
  return head2 && head2->Encrypted() ? OpenArchiveKey(*head2, entry)
                                     : PasswordMatches(trailer, head2, entry);
}

void ForgetArchiveKey() {
  delete RunKey;  // wiped as it goes
  RunKey = nullptr;
}

bool ReadPasswordFile(const PathChar* path, wchar_t* entry) {
  char bytes[1024];
  File file;
  int64_t got = file.OpenRead(path) ? file.Read(bytes, sizeof bytes) : -1;
  file.Close();
  // A UTF-8 mark (EF BB BF) first is skipped.
  int start = got >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF' ? 3 : 0;
  int end = start;
  while (end < got && bytes[end] != '\r' && bytes[end] != '\n') ++end;
  // A line that fills the buffer is longer than any password; so is one of 256 characters.
  int n = end < got || got < static_cast<int64_t>(sizeof bytes)
              ? CodePageToText(kUtf8CodePage, reinterpret_cast<const uint8_t*>(bytes) + start,
                               end - start, entry, 256)
              : 0;
  if (n <= 0) entry[0] = 0;
  SecureZeroMemory(bytes, sizeof bytes);
  return n > 0;
}

namespace {

File* runLog;

// Passes everything on; notes each file once the next one starts or the run completes.
class LoggingHooks final : public ExtractionHooks {
 public:
  ExtractionHooks* inner = nullptr;
  PathText current;  // the file in progress, with its folder

  void DestinationFolder(PathText& out) override {
    inner->DestinationFolder(out);
    folder_ = out;
    AddTrailingBackslash(folder_);
  }
  void ShowStatus(const PathChar* name) override {
    Written();
    current = folder_;
    current.Append(name);
    inner->ShowStatus(name);
  }
  void ShowProgress(int percent) override { inner->ShowProgress(percent); }
  bool CompletionActions(const SettingsTrailer& runCopy) override {
    Written();
    return inner->CompletionActions(runCopy);
  }
  void RequestEnd() override { inner->RequestEnd(); }

 private:
  void Written() {
    if (!current.empty()) LogLine("extracted", current.c_str());
    current.Clear();
  }
  PathText folder_;
};

LoggingHooks* logging;

}  // namespace

bool OpenRunLog(const PathChar* path) {
  runLog = new File;
  logging = new LoggingHooks;
  return runLog->CreateOrEmpty(path);
}

void LogLine(const char* what, const PathChar* path, const char* cause) {
  if (!runLog) return;
  char line[3 * PathText::kCapacity + Status::kCapacity + 8];
  size_t n = 0;
  auto put = [&](const char* s) {
    while (*s && n < sizeof line - 3) line[n++] = *s++;
  };
  put(what);
  if (path) {
    char utf8[3 * PathText::kCapacity];
    PathToUtf8(path, utf8, sizeof utf8);
    put(" ");
    put(utf8);
  }
  if (cause) {
    put(": ");
    put(cause);
  }
  put("\r\n");
  runLog->Write(line, n);
}

ExtractionHooks& LoggedHooks(ExtractionHooks& hooks) {
  if (!logging) return hooks;
  logging->inner = &hooks;
  return *logging;
}

void LogFailure(const Status& s) {
  const PathChar* file = logging && !logging->current.empty() ? logging->current.c_str() : nullptr;
  // The text, then its cause in few words: the file is the one in progress, the reason and the
  // code follow ("error (incorrect data check, zlib result -3)").
  const char* reason = s.Reason() ? s.Reason() : "";
  char line[Status::kCapacity];
  wsprintfA(line,
            s.Code()  ? "%.900s (%.100s%s%s %d)"
            : *reason ? "%.900s (%.100s)"
                      : "%.900s",
            s.text(), reason, *reason ? ", " : "", s.ZlibCode() ? "zlib result" : "system error",
            s.Code());
  LogLine("failed", file, line);
}

namespace {

// Reads the held file alongside the entry's inflated bytes; `same` while they agree.
class Comparison final : public EntryTarget {
 public:
  explicit Comparison(File& file) : file_(file) {}
  Status Open(const PathChar*) override { return Status::Ok(); }
  bool Write(const void* data, size_t n) override {
    uint8_t bytes[kEngineChunk];
    same = same && n <= sizeof bytes && file_.Read(bytes, n) == static_cast<int64_t>(n) &&
           memcmp(bytes, data, n) == 0;
    return true;
  }
  Status Finish() override { return Status::Ok(); }
  void Discard() override {}
  bool same = true;

 private:
  File& file_;
};

// The last entry extracted under this name, held (no one may change, rename or delete it) and
// holding exactly the entry's bytes.
bool HoldEntry(ArchiveSource& source, const FileTable& table, const PathText& folder,
               const PathText& name, PathText& path, File& held) {
  for (int i = table.count - 1; i >= 0; --i) {
    PathText stored;
    if (!EntryName(table.entries[i].StoredPath(), AnsiToPath, stored) ||
        CompareStringOrdinal(stored.c_str(), -1, name.c_str(), -1, TRUE) != CSTR_EQUAL)
      continue;
    path = folder;
    AddTrailingBackslash(path);
    path.Append(stored.c_str());
    Comparison comparison(held);
    uint8_t end;
    return !path.Overflowed() && held.OpenReadHeld(path.c_str()) &&
           InflateEntry(*source.reader(), source.BodyStart, table.entries[i], comparison, nullptr,
                        nullptr) &&
           comparison.same && held.Read(&end, 1) == 0;
  }
  return false;
}

// The same for layout 2: the entry whose path (inside the destination) is the name, its pieces
// compared one by one.
bool HoldEntry2(ArchiveSource& source, const Layout2Archive& a, const PathText& folder,
                const PathText& name, PathText& path, File& held) {
  PathText inside = folder;
  AddTrailingBackslash(inside);
  for (uint64_t i = a.directory.count(); i-- > 0;) {
    Layout2Entry e = a.directory.Entry(i);
    PathText shown;
    if (e.folder || !Layout2TargetPath(inside, e, path, shown) ||
        CompareStringOrdinal(shown.c_str(), -1, name.c_str(), -1, TRUE) != CSTR_EQUAL)
      continue;
    const uint32_t piece = a.head.pieceSize, most = a.head.MaxStoredPiece();
    uint8_t* in = static_cast<uint8_t*>(malloc(size_t{most} + 2 * size_t{piece}));
    bool same = in && held.OpenReadHeld(path.c_str());
    int64_t at = source.BodyStart + static_cast<int64_t>(e.offset);
    AesGcm cipher;
    same = same && (!a.key || cipher.SetKey(a.key->bytes));
    for (uint64_t k = 0; same && k < e.pieces; ++k) {
      const uint32_t stored = e.StoredPiece(k), bytes = e.PieceBytes(k, piece);
      uint8_t *out = in + most, *disk = out + piece;
      same = InflateLayout2Piece(*source.reader(), at, stored, in, out, bytes,
                                 a.key ? &cipher : nullptr, source.BodyStart) &&
             held.Read(disk, bytes) == bytes && memcmp(disk, out, bytes) == 0;
      at += stored;
    }
    uint8_t end;
    same = same && held.Read(&end, 1) == 0;
    free(in);
    return same;
  }
  return false;
}

// The program the command names, as Windows reads a command line: the quoted name, else the
// leading parts ending at a space, shortest first (a name without extension with ".exe" first).
// Only a file this run extracted counts, never another one that happens to be there. `written`
// gets the name as the command writes it, `part` the length of the program's part of the command.
bool HoldProgram(const SettingsTrailer& runCopy, bool layout2, const PathText& folder,
                 const PathText& command, PathText& path, PathText& written, size_t& part,
                 File& held) {
  ArchiveSource source;
  FileTable* table = layout2 ? nullptr : new FileTable;
  Layout2Archive* archive = layout2 ? new Layout2Archive : nullptr;
  bool found = OpenArchiveSource(runCopy, source) &&
               (layout2 ? ReadLayout2(*source.reader(), source.BodyStart, *archive, RunKey)
                        : ReadFileTable(*source.reader(), source.BodyStart, *table));
  const PathChar* c = command.c_str();
  const size_t quoted = c[0] == L'"';
  for (size_t end = quoted; found && end <= command.size(); ++end) {
    if (end > quoted && (end == command.size() || c[end] == (quoted ? L'"' : L' '))) {
      PathText name;
      name.Append(c + quoted, end - quoted);
      size_t dot = end;
      while (dot > quoted && c[dot - 1] != L'.' && c[dot - 1] != L'\\') --dot;
      for (int exe = dot <= quoted || c[dot - 1] != L'.'; exe >= 0; --exe) {
        PathText tried = name;
        if (exe) tried.Append(LUMO_PATH(".exe"));
        if (layout2 ? HoldEntry2(source, *archive, folder, tried, path, held)
                    : HoldEntry(source, *table, folder, tried, path, held)) {
          written = name;
          part = end + (quoted && end < command.size());
          delete table;
          delete archive;
          return true;
        }
        held.Close();
      }
      if (quoted) break;
    }
  }
  delete table;
  delete archive;
  return false;
}

}  // namespace

bool StartRunAfter(TExecFile& exec, const PathText& folder, const SettingsTrailer& runCopy,
                   const Layout2Head* head2) {
  PathText command, path, shown;
  // Layout 2: a path inside the destination, '/' or '\\' between its folders.
  if (!TextPath(runCopy, head2, ArchiveText::RunCommand, command, true)) {
    LogLine("failed");
    return false;
  }
  // Held from before the start until the program runs: what starts is what was extracted.
  File held;
  size_t part = 0;
  exec.SetWait(Launch.wait);
  bool found = HoldProgram(runCopy, head2 != nullptr, folder, command, path, shown, part, held);
  // The command line names the program as the command writes it, in the folder.
  PathText line = folder;
  AddTrailingBackslash(line);
  line.Append(shown.c_str());
  bool started =
      found ? exec.ExecuteFile(path.c_str(), line.c_str(), command.c_str() + part, folder.c_str())
            : exec.Fail(ERROR_FILE_NOT_FOUND);
  held.Close();
  LogLine(started ? "started" : "failed", started ? exec.LastCommandLine() : command.c_str());
  if (Launch.wait) Outcome = started ? static_cast<int>(exec.ExitCode()) : kExitFailed;
  return true;
}

namespace {

class SilentHooks final : public ExtractionHooks {
 public:
  PathText folder;
  const Layout2Head* head2 = nullptr;
  void DestinationFolder(PathText& out) override { out = folder; }
  void ShowStatus(const PathChar*) override {}
  void ShowProgress(int) override {}
  bool CompletionActions(const SettingsTrailer& runCopy) override {
    Outcome = kExitDone;
    if (Launch.noRun || (head2 ? !head2->HasRunCommand() : IsNoneMarker(runCopy.RunCommand)))
      return true;
    TExecFile exec(nullptr);
    exec.SetAssociate(true);
    if (!StartRunAfter(exec, folder, runCopy, head2) && Launch.wait) Outcome = kExitFailed;
    return true;
  }
  void RequestEnd() override {}
};

}  // namespace

int RunSilent() {
  SettingsTrailer trailer;
  Status s = ReadTrailer(trailer);
  if (!s) {
    LogFailure(s);
    return kExitFailed;
  }
  SilentHooks hooks;
  Layout2Head* head2 = new Layout2Head;
  if (ReadArchiveHead(trailer, *head2)) hooks.head2 = head2;
  if (AsksPassword(trailer, hooks.head2)) {
    wchar_t entry[256];
    bool accepted = !Launch.passwordFile.empty() &&
                    ReadPasswordFile(Launch.passwordFile.c_str(), entry) &&
                    PasswordOpens(trailer, hooks.head2 ? head2 : nullptr, entry);
    SecureZeroMemory(entry, sizeof entry);
    if (!accepted) {
      LogLine("failed", nullptr, "password");
      return kExitPassword;
    }
  }
  if (Launch.dest.empty())
    DefaultDestination(trailer, hooks.head2, hooks.folder);
  else
    hooks.folder = Launch.dest;
  MakeDestination(hooks.folder);
  s = RunExtraction(trailer, LoggedHooks(hooks));
  ForgetArchiveKey();
  if (!s) {
    LogFailure(s);
    return kExitFailed;
  }
  return Outcome;
}
