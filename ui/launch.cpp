#include "ui/launch.h"

#include <windows.h>

#include "components/execfile.h"
#include "ui/ugui.h"

using namespace lumo;

LaunchOptions& Launch = *new LaunchOptions();  // on the heap: three paths of .data otherwise
int Outcome = kExitCancelled;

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
  static const struct {
    const char* name;
    bool LaunchOptions::*field;
  } kFlags[] = {{"/S", &LaunchOptions::silent},
                {"/WAIT", &LaunchOptions::wait},
                {"/NORUN", &LaunchOptions::noRun},
                {"/?", &LaunchOptions::help}};
  for (const auto& f : kFlags) {
    const wchar_t* rest = After(arg, f.name);
    if (rest && !*rest) return o.*f.field = true;
  }
  static const struct {
    const char* name;
    PathText LaunchOptions::*field;
  } kValues[] = {{"/PASSWORDFILE=", &LaunchOptions::passwordFile}, {"/LOG=", &LaunchOptions::log}};
  for (const auto& v : kValues)
    if (const wchar_t* rest = After(arg, v.name)) return *rest && (o.*v.field).Assign(rest);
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
              "setup.exe [/S] [/NORUN] [/WAIT] [/PASSWORDFILE=file] [/LOG=file] [/D=folder]\n\n"
              "/S\tno window, no box\n"
              "/NORUN\trun nothing after extracting\n"
              "/WAIT\twait for the program run after, end with its exit code\n"
              "/PASSWORDFILE=file\tthe password: first line of the file (UTF-8)\n"
              "/LOG=file\tlog each file written and any failure (UTF-8)\n"
              "/D=folder\tdestination; last, without quotes\n\n"
              "Exit codes: 0 done, 1 extraction failed, 2 wrong or missing password,\n"
              "3 cancelled, 4 bad command line",
              "Lumo", MB_OK | MB_ICONINFORMATION);
}

void DefaultDestination(const SettingsTrailer& trailer, PathText& out) {
  out.Clear();
  if (StoredField(trailer, TrailerField::DestFolder).empty()) {
    CurrentFolder(out);
    return;
  }
  ShortText dest = PlainField(trailer, TrailerField::DestFolder);
  static const char* const kNamed[] = {"TEMP", "COURANT"};
  for (int i = 0; i < 2; ++i) {
    if (dest.Equals(ShortText(kNamed[i], i ? 7 : 4))) {
      i ? CurrentFolder(out) : TempFolder(out);
      return;
    }
  }
  wchar_t text[256];
  out.Append(text, static_cast<size_t>(AnsiToWide(dest, text, 256)));
}

void MakeDestination(const PathText& folder) {
  if (!folder.Overflowed() && !folder.empty() && !IsFolder(folder.c_str()))
    MakeFolder(folder.c_str());
}

bool PasswordMatches(const SettingsTrailer& trailer, const wchar_t* entry) {
  ShortText typed;
  size_t n = 0;
  bool accepted =
      PathToCodePage(kAnsiCodePage, entry, PathLength(entry), typed.data(), typed.kCapacity, n);
  typed.resize(n);
  accepted = accepted && PasswordAccepted(trailer, typed);
  typed.Wipe();
  return accepted;
}

bool ReadPasswordFile(const PathChar* path, wchar_t* entry) {
  entry[0] = 0;
  uint8_t bytes[3 + 4 * 255 + 2];
  File file;
  int64_t got = file.OpenRead(path) ? file.Read(bytes, sizeof bytes) : -1;
  file.Close();
  size_t start = got >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  size_t end = start;
  while (static_cast<int64_t>(end) < got && bytes[end] != '\r' && bytes[end] != '\n') ++end;
  // The line must end inside what was read, or the file must have ended.
  bool whole = static_cast<int64_t>(end) < got || got < static_cast<int64_t>(sizeof bytes);
  PathText text;
  bool ok = got >= 0 && whole && CodePageToPath(kUtf8CodePage, bytes + start, end - start, text) &&
            text.size() < 256;
  for (size_t i = 0; ok && i <= text.size(); ++i) entry[i] = text.c_str()[i];
  SecureZeroMemory(bytes, sizeof bytes);
  SecureZeroMemory(&text, sizeof text);
  return ok;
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
  if (logging && !logging->current.empty())
    LogLine("failed", logging->current.c_str(), s.text());
  else
    LogLine("failed", nullptr, s.text());
}

bool StartRunAfter(TExecFile& exec, const PathText& folder, const SettingsTrailer& runCopy) {
  // The destination folder joined with the command, cut to 255 characters. The folder stays in
  // wide characters (it may lie outside the ANSI code page); only the command is ANSI text.
  PathText line = folder;
  AddTrailingBackslash(line);
  size_t folderLength = line.size();
  ShortText text = PlainField(runCopy, TrailerField::RunCommand);
  PathText command;
  if (line.Overflowed() || !AnsiToPath(text.data(), text.size(), command) ||
      !line.Append(command.c_str())) {
    LogLine("cannot start", nullptr, "bad command");
    return false;
  }
  exec.SetWait(Launch.wait);
  bool started = exec.Execute(line.c_str(), folderLength);  // cuts the line to 255 characters
  LogLine(started ? "started" : "cannot start", exec.LastCommandLine());
  if (Launch.wait) Outcome = started ? static_cast<int>(exec.ExitCode()) : kExitFailed;
  return true;
}

namespace {

class SilentHooks final : public ExtractionHooks {
 public:
  PathText folder;
  void DestinationFolder(PathText& out) override { out = folder; }
  void ShowStatus(const PathChar*) override {}
  void ShowProgress(int) override {}
  bool CompletionActions(const SettingsTrailer& runCopy) override {
    Outcome = kExitDone;
    if (Launch.noRun || IsNoneMarker(runCopy.RunCommand)) return true;
    TExecFile exec(nullptr);
    exec.SetAssociate(true);
    if (!StartRunAfter(exec, folder, runCopy) && Launch.wait) Outcome = kExitFailed;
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
  if (!IsNoneMarker(trailer.Password)) {
    wchar_t entry[256];
    bool accepted = !Launch.passwordFile.empty() &&
                    ReadPasswordFile(Launch.passwordFile.c_str(), entry) &&
                    PasswordMatches(trailer, entry);
    SecureZeroMemory(entry, sizeof entry);
    if (!accepted) {
      LogLine("failed", nullptr, "wrong or missing password");
      return kExitPassword;
    }
  }
  SilentHooks hooks;
  if (Launch.dest.empty())
    DefaultDestination(trailer, hooks.folder);
  else
    hooks.folder = Launch.dest;
  MakeDestination(hooks.folder);
  s = RunExtraction(trailer, LoggedHooks(hooks));
  if (!s) {
    LogFailure(s);
    return kExitFailed;
  }
  return Outcome;
}
