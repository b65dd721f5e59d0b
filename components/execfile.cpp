#include "components/execfile.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace execfile_detail {
CreateProcessFn createProcess = &CreateProcessW;
ShellStartFn shellStart = &ShellExecuteExW;
}  // namespace execfile_detail

namespace {

constexpr int kShortMax = 255;
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

// Texts are bytes of the ANSI code page; every path goes through the wide APIs. A text that
// cannot be converted is empty: nothing of it is started.
void ToWide(const lumo::ShortText& s, size_t n, wchar_t* out, size_t capacity) {
  lumo::CodePageToText(lumo::kAnsiCodePage, s.data(), n, out, capacity);
}

DWORD PriorityFlag(TPriorityClass p) {
  switch (p) {
    case pcIdle:
      return IDLE_PRIORITY_CLASS;
    case pcHigh:
      return HIGH_PRIORITY_CLASS;
    case pcRealTime:
      return REALTIME_PRIORITY_CLASS;
    default:
      return NORMAL_PRIORITY_CLASS;
  }
}

WORD ShowValue(TWindowStyle s) {
  switch (s) {
    case wsMinimize:
      return SW_SHOWMINIMIZED;
    case wsMaximize:
      return SW_SHOWMAXIMIZED;
    case wsHide:
      return SW_HIDE;
    case wsMinNoActivate:
      return SW_SHOWMINNOACTIVE;
    case wsShowNoActivate:
      return SW_SHOWNA;
    default:
      return SW_SHOWNORMAL;
  }
}

bool HasSpace(const wchar_t* s) { return wcschr(s, L' ') != nullptr; }

bool IsExistingFile(const wchar_t* path) {
  DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

constexpr size_t kPathCap = 2 * MAX_PATH;

// A '.' in the last element of the name.
bool HasExtension(const wchar_t* name, size_t n) {
  while (n-- > 0) {
    if (name[n] == L'.') return true;
    if (name[n] == L'\\' || name[n] == L'/' || name[n] == L':') return false;
  }
  return false;
}

// The full path of the file that the first n characters of name stand for. With withExe, a
// name without extension is name.exe first, as Windows takes it, then the bare name. False
// when none is a file.
bool ResolveFile(const wchar_t* name, size_t n, bool withExe, wchar_t* full) {
  wchar_t buf[kPathCap];
  if (n == 0 || n + 5 > kPathCap) return false;
  wmemcpy(buf, name, n);
  buf[n] = 0;
  DWORD m = GetFullPathNameW(buf, kPathCap - 4, full, nullptr);
  if (m == 0 || m >= kPathCap - 4) return false;
  if (withExe && !HasExtension(name, n)) {
    wmemcpy(full + m, L".exe", 5);
    if (IsExistingFile(full)) return true;
    full[m] = 0;
  }
  return IsExistingFile(full);
}

// The program a command text names: the part inside its leading quotes; else the whole text;
// else the longest leading part that ends at a space after the first `keep` characters (the
// folder) and names a file. Without a known folder a part must name a file as it is written:
// "C:\Temp\lumo" of "C:\Temp\lumo e2e\x.exe" must not become C:\Temp\lumo.exe. `part`
// gets the length of that part in the text (quotes included), `path` its full path. False when
// nothing names a file.
bool FindProgram(const wchar_t* text, size_t keep, size_t& part, wchar_t* path) {
  if (text[0] == L'"') {
    const wchar_t* close = wcschr(text + 1, L'"');
    size_t n = close ? static_cast<size_t>(close - text - 1) : wcslen(text + 1);
    part = close ? n + 2 : n + 1;
    return ResolveFile(text + 1, n, true, path);
  }
  size_t n = wcslen(text);
  part = n;
  if (ResolveFile(text, n, true, path)) return true;
  for (size_t i = n; i-- > keep;) {
    part = i;
    if (text[i] == L' ' && ResolveFile(text, i, keep > 0, path)) return true;
  }
  part = 0;
  return false;
}

// Appends `s` (n characters) to `out` of capacity `cap`, quoted when asked.
void Append(wchar_t* out, size_t cap, const wchar_t* s, size_t n, bool quote) {
  size_t len = wcslen(out);
  auto put = [&](wchar_t c) {
    if (len + 1 < cap) out[len++] = c;
  };
  if (quote) put(L'"');
  for (size_t i = 0; i < n; ++i) put(s[i]);
  if (quote) put(L'"');
  out[len] = 0;
}

void PumpPending(bool quitEndsProgram, bool* quitSeen) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      if (quitEndsProgram) std::exit(static_cast<int>(msg.wParam));
      // Leave the quit request for the program's own message loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      *quitSeen = true;
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

bool TExecFile::Fail(DWORD code) {
  errorCode_ = code;
  OnFail(this);
  return false;
}

bool TExecFile::Start(const wchar_t* program, const wchar_t* params) {
  constexpr size_t cap = sizeof lastCommand_ / sizeof(wchar_t);
  wchar_t command[cap];  // CreateProcessW may write to it
  std::memcpy(command, lastCommand_, sizeof command);
  processInfo_ = {};
  // The program is named apart from the command line: Windows then starts that very file and
  // searches no prefix of the line.
  if (execfile_detail::createProcess(program, command, nullptr, nullptr, FALSE,
                                     creationFlags_ | CREATE_NEW_CONSOLE, nullptr, folder_,
                                     &startupInfo_, &processInfo_))
    return true;
  if (GetLastError() != kElevationRequired || !program) return false;

  // The program asks for elevation: the shell starts the same file, so that Windows asks.
  while (*params == L' ') ++params;
  SHELLEXECUTEINFOW sei = {};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  sei.lpVerb = L"runas";
  sei.lpFile = program;
  sei.lpParameters = *params ? params : nullptr;
  sei.lpDirectory = folder_;
  sei.nShow = startupInfo_.wShowWindow;
  if (!execfile_detail::shellStart(&sei)) return false;
  processInfo_.hProcess = sei.hProcess;
  processInfo_.dwProcessId = sei.hProcess ? GetProcessId(sei.hProcess) : 0;
  return true;
}

// Associated program, a space, the document, then rest (a space and Parameters).
bool TExecFile::StartAssociated(const wchar_t* document, const wchar_t* rest) {
  wchar_t found[MAX_PATH + 1] = {};
  SetLastError(ERROR_SUCCESS);
  INT_PTR r = reinterpret_cast<INT_PTR>(FindExecutableW(document, nullptr, found));
  if (r <= 32) {
    DWORD code = GetLastError();
    if (code == ERROR_SUCCESS)  // the lookup tells only through its result
      code = r == SE_ERR_FNF   ? ERROR_FILE_NOT_FOUND
             : r == SE_ERR_PNF ? ERROR_PATH_NOT_FOUND
                               : ERROR_NO_ASSOCIATION;
    SetLastError(code);
    return false;
  }
  found[MAX_PATH] = 0;
  std::memcpy(associated_, found, sizeof associated_);

  // Cut to 255 characters; the quotes around paths with spaces come on top.
  constexpr size_t cap = sizeof lastCommand_ / sizeof(wchar_t);
  bool quoteProgram = HasSpace(associated_);
  bool quoteDocument = document[0] != L'"' && HasSpace(document);
  lastCommand_[0] = 0;
  Append(lastCommand_, cap, associated_, wcslen(associated_), quoteProgram);
  const size_t programEnd = wcslen(lastCommand_);
  Append(lastCommand_, cap, L" ", 1, false);
  Append(lastCommand_, cap, document, wcslen(document), quoteDocument);
  Append(lastCommand_, cap, rest, wcslen(rest), false);
  size_t length = kShortMax + 2 * quoteProgram + 2 * quoteDocument;
  if (wcslen(lastCommand_) > length) lastCommand_[length] = 0;
  // The program as the lookup found it, when it is a file; else as the system finds it.
  bool file = IsExistingFile(associated_);
  return Start(file ? associated_ : nullptr, lastCommand_ + programEnd);
}

bool TExecFile::Execute() {
  wchar_t program[kShortMax + 1];
  ToWide(commandLine_, commandLine_.size(), program, kShortMax + 1);
  return Execute(program, 0);
}

void TExecFile::Begin() {
  startupInfo_ = {};
  startupInfo_.cb = sizeof startupInfo_;
  startupInfo_.dwFlags = STARTF_USESHOWWINDOW;
  startupInfo_.wShowWindow = ShowValue(windowStyle_);
  creationFlags_ = PriorityFlag(priority_);
}

bool TExecFile::ExecuteFile(const wchar_t* program, const wchar_t* shown, const wchar_t* args,
                            const wchar_t* folder) {
  Begin();
  folder_ = folder;
  constexpr size_t cap = sizeof lastCommand_ / sizeof(wchar_t);
  const size_t p = wcslen(program);
  const bool batch =
      p > 4 && (_wcsicmp(program + p - 4, L".bat") == 0 || _wcsicmp(program + p - 4, L".cmd") == 0);
  if (batch) shown = program;
  const size_t n = wcslen(shown);
  // The arguments cut so that name and arguments make at most 255 characters.
  size_t room = n < kShortMax ? kShortMax - n : 0;
  lastCommand_[0] = 0;
  Append(lastCommand_, cap, shown, n, batch || HasSpace(shown));
  const size_t programEnd = wcslen(lastCommand_);
  Append(lastCommand_, cap, args, wcsnlen(args, room), false);
  bool started =
      !(batch && wcschr(lastCommand_, L'%')) && Start(program, lastCommand_ + programEnd);
  if (!started && associate_ && !batch)
    started = StartAssociated(program, lastCommand_ + programEnd);
  folder_ = nullptr;
  if (!started) return Fail(GetLastError());
  return Started();
}

bool TExecFile::Execute(const wchar_t* commandLine, size_t keep) {
  Begin();

  // CommandLine, a space, Parameters, as one short string: cut to 255 characters.
  wchar_t program[kShortMax + 1];
  const size_t length = wcsnlen(commandLine, kShortMax);
  wmemcpy(program, commandLine, length);
  program[length] = 0;
  wchar_t rest[kShortMax + 2] = {};
  if (length < kShortMax) {
    int room = static_cast<int>(kShortMax - length - 1);
    int n = static_cast<int>(parameters_.size());
    if (n > room) n = room;
    rest[0] = L' ';
    ToWide(parameters_, n, rest + 1, kShortMax + 1);
  }

  // The program's part of the text, quoted when it holds a space, then the rest as it is.
  constexpr size_t cap = sizeof lastCommand_ / sizeof(wchar_t);
  wchar_t path[kPathCap];
  size_t part = 0;
  bool found = FindProgram(program, keep, part, path);
  bool quote = found && program[0] != L'"' && wmemchr(program, L' ', part) != nullptr;
  lastCommand_[0] = 0;
  Append(lastCommand_, cap, program, part, quote);
  const size_t programEnd = wcslen(lastCommand_);
  Append(lastCommand_, cap, program + part, wcslen(program + part), false);
  Append(lastCommand_, cap, rest, wcslen(rest), false);

  bool started = found && Start(path, lastCommand_ + programEnd);
  if (!found) SetLastError(ERROR_FILE_NOT_FOUND);  // nothing else may start in its place
  if (!started && found && associate_) started = StartAssociated(program, rest);
  if (!started) return Fail(GetLastError());
  return Started();
}

// Nothing here uses the thread; the process handle only for the wait.
bool TExecFile::Started() {
  if (processInfo_.hThread) CloseHandle(processInfo_.hThread);
  processInfo_.hThread = nullptr;
  HANDLE process = processInfo_.hProcess;
  if (wait_ && process) {
    waiting_ = true;
    finished_ = false;
    if (waitStyle_ == wSuspend)
      WaitForSingleObject(process, INFINITE);
    else
      WaitRegular(process);
    waiting_ = false;
    GetExitCodeProcess(process, &exitCode_);
  }
  if (process) CloseHandle(process);
  processInfo_.hProcess = nullptr;
  return true;
}

void TExecFile::WaitRegular(HANDLE process) {
  bool quitSeen = false;
  while (!finished_) {
    // Every pending message first; a quit request ends the whole program with its code.
    PumpPending(true, &quitSeen);
    if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
      finished_ = true;
      PumpPending(false, &quitSeen);
      break;
    }
    // Sleep until a message arrives or the program ends, instead of spinning.
    DWORD r = MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_FAILED) {
      finished_ = true;
      PumpPending(false, &quitSeen);
    }
  }
}
