#include "components/execfile.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace execfile_detail {
CreateProcessFn createProcess = &CreateProcessW;
ShellStartFn shellStart = &ShellExecuteExW;
}  // namespace execfile_detail

void InString::Assign(const char* bytes, size_t n) {
  if (n > sizeof Text) n = sizeof Text;
  if (n) std::memcpy(Text, bytes, n);
  Length = static_cast<uint8_t>(n);
}

void InString::Assign(const char* s) { Assign(s, s ? std::strlen(s) : 0); }

namespace {

constexpr int kShortMax = 255;
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

// Texts are bytes of the ANSI code page; every path goes through the wide APIs.
int ToWide(const char* s, int n, wchar_t* out, int capacity) {
  int len = n > 0 ? MultiByteToWideChar(CP_ACP, 0, s, n, out, capacity - 1) : 0;
  out[len] = 0;
  return len;
}

DWORD PriorityFlag(TPriorityClass p) {
  switch (p) {
    case pcIdle: return IDLE_PRIORITY_CLASS;
    case pcHigh: return HIGH_PRIORITY_CLASS;
    case pcRealTime: return REALTIME_PRIORITY_CLASS;
    default: return NORMAL_PRIORITY_CLASS;
  }
}

WORD ShowValue(TWindowStyle s) {
  switch (s) {
    case wsMinimize: return SW_SHOWMINIMIZED;
    case wsMaximize: return SW_SHOWMAXIMIZED;
    case wsHide: return SW_HIDE;
    case wsMinNoActivate: return SW_SHOWMINNOACTIVE;
    case wsShowNoActivate: return SW_SHOWNA;
    default: return SW_SHOWNORMAL;
  }
}

bool HasSpace(const wchar_t* s) { return wcschr(s, L' ') != nullptr; }

bool IsExistingFile(const wchar_t* path) {
  DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// How many leading characters of a command text to quote as the program's path: a path with
// spaces is quoted so that "C:\Program Files\a.exe" cannot start C:\Program.exe. The longest
// leading part that names an existing file is the program ("C:\My Files\a.exe /S" quotes the
// path, keeps "/S"); 0 when the text is quoted already, has no space or names no file.
size_t ProgramPathLength(const wchar_t* text) {
  if (text[0] == L'"' || !HasSpace(text)) return 0;
  size_t n = wcslen(text);
  if (IsExistingFile(text)) return n;
  wchar_t prefix[MAX_PATH * 2];
  for (size_t i = n; i-- > 0;) {
    if (text[i] != L' ' || i >= sizeof prefix / sizeof(wchar_t)) continue;
    wmemcpy(prefix, text, i);
    prefix[i] = 0;
    if (HasSpace(prefix) && IsExistingFile(prefix)) return i;
  }
  return 0;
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

bool TExecFile::Start(const wchar_t* text, size_t quoted, const wchar_t* rest) {
  constexpr size_t cap = sizeof lastCommand_ / sizeof(wchar_t);
  lastCommand_[0] = 0;
  Append(lastCommand_, cap, text, quoted, quoted > 0);
  Append(lastCommand_, cap, text + quoted, wcslen(text + quoted), false);
  Append(lastCommand_, cap, rest, wcslen(rest), false);
  wchar_t command[cap];  // CreateProcessW may write to it
  std::memcpy(command, lastCommand_, sizeof command);
  processInfo_ = {};
  if (execfile_detail::createProcess(nullptr, command, nullptr, nullptr, FALSE,
                                     creationFlags_ | CREATE_NEW_CONSOLE, nullptr, nullptr,
                                     &startupInfo_, &processInfo_))
    return true;
  if (GetLastError() != kElevationRequired) return false;

  // The program asks for elevation: go through the shell so that Windows asks the user.
  wchar_t file[cap] = {};
  const wchar_t* program = text;
  const wchar_t* end;
  if (quoted > 0) {
    end = text + quoted;
  } else if (*program == L'"') {  // "prog" args
    ++program;
    end = wcschr(program, L'"');
    if (!end) end = program + wcslen(program);
  } else {  // prog args
    end = wcschr(program, L' ');
    if (!end) end = program + wcslen(program);
  }
  Append(file, cap, program, static_cast<size_t>(end - program), false);
  // What follows the program in the command line, without the separating space.
  wchar_t params[cap] = {};
  const wchar_t* after = *end == L'"' ? end + 1 : end;
  Append(params, cap, after, wcslen(after), false);
  Append(params, cap, rest, wcslen(rest), false);
  const wchar_t* p = params;
  while (*p == L' ') ++p;
  SHELLEXECUTEINFOW sei = {};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  sei.lpVerb = L"runas";
  sei.lpFile = file;
  sei.lpParameters = *p ? p : nullptr;
  sei.nShow = startupInfo_.wShowWindow;
  if (!execfile_detail::shellStart(&sei)) return false;
  processInfo_.hProcess = sei.hProcess;
  processInfo_.dwProcessId = sei.hProcess ? GetProcessId(sei.hProcess) : 0;
  return true;
}

bool TExecFile::Execute() {
  startupInfo_ = {};
  startupInfo_.cb = sizeof startupInfo_;
  startupInfo_.dwFlags = STARTF_USESHOWWINDOW;
  startupInfo_.wShowWindow = ShowValue(windowStyle_);
  creationFlags_ = PriorityFlag(priority_);

  // CommandLine, a space, Parameters, as one short string: cut to 255 characters.
  wchar_t program[kShortMax + 1];
  ToWide(commandLine_.Text, commandLine_.Length, program, kShortMax + 1);
  wchar_t rest[kShortMax + 2] = {};
  if (commandLine_.Length < kShortMax) {
    int room = kShortMax - commandLine_.Length - 1;
    int n = parameters_.Length < room ? parameters_.Length : room;
    rest[0] = L' ';
    ToWide(parameters_.Text, n, rest + 1, kShortMax + 1);
  }
  bool started = Start(program, ProgramPathLength(program), rest);

  if (!started && associate_) {
    wchar_t found[MAX_PATH + 1] = {};
    SetLastError(ERROR_SUCCESS);
    INT_PTR r = reinterpret_cast<INT_PTR>(FindExecutableW(program, nullptr, found));
    if (r <= 32) {
      DWORD code = GetLastError();
      if (code == ERROR_SUCCESS)  // the lookup tells only through its result
        code = r == SE_ERR_FNF ? ERROR_FILE_NOT_FOUND
               : r == SE_ERR_PNF ? ERROR_PATH_NOT_FOUND
                                 : ERROR_NO_ASSOCIATION;
      return Fail(code);
    }
    found[MAX_PATH] = 0;
    std::memcpy(associated_, found, sizeof associated_);

    // Associated program, a space, the document, a space, Parameters: cut to 255.
    size_t left = kShortMax;
    size_t assocLen = wcslen(associated_);
    if (assocLen > left) assocLen = left;
    left -= assocLen;
    wchar_t assocRest[2 * (kShortMax + 2) + 8] = {};
    const size_t cap = sizeof assocRest / sizeof(wchar_t);
    if (left > 0) {
      Append(assocRest, cap, L" ", 1, false);
      --left;
      size_t docLen = wcslen(program);
      size_t take = docLen < left ? docLen : left;
      Append(assocRest, cap, program, take, take == docLen && program[0] != L'"' && HasSpace(program));
      left -= take;
      if (left > 0) {
        Append(assocRest, cap, L" ", 1, false);
        --left;
        size_t paramLen = rest[0] ? wcslen(rest + 1) : 0;
        Append(assocRest, cap, rest + 1, paramLen < left ? paramLen : left, false);
      }
    }
    wchar_t assocProgram[MAX_PATH + 1] = {};
    Append(assocProgram, MAX_PATH + 1, associated_, assocLen, false);
    started = Start(assocProgram,
                    HasSpace(assocProgram) && assocLen == wcslen(associated_) ? assocLen : 0,
                    assocRest);
  }
  if (!started) return Fail(GetLastError());

  // Nothing here uses the thread; the process handle only for the wait.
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
