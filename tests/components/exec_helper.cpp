// The program that the launcher tests start. It appends what it sees to the file named by
// LUMO_CHILD_LOG: its command line, its own path, its priority class and show-window value.
//   --sleep=N         wait N ms, then log "done"
//   --exit=N          end with exit code N
//   --quit-wait=PATH  post a quit request, then start PATH --sleep=1500 with a pumping wait:
//                     the quit request must end this program with code 42
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>

#include "components/execfile.h"

namespace {

void Log(const wchar_t* text) {
  wchar_t path[MAX_PATH];
  if (!GetEnvironmentVariableW(L"LUMO_CHILD_LOG", path, MAX_PATH)) return;
  HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  char utf8[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8 - 2, nullptr, nullptr);
  if (n > 0) {
    utf8[n - 1] = '\n';
    DWORD put;
    WriteFile(f, utf8, static_cast<DWORD>(n), &put, nullptr);
  }
  CloseHandle(f);
}

}  // namespace

int main() {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t line[3000];
  swprintf(line, 3000, L"start|%ls|%ls|%lu|%d", GetCommandLineW(), self,
           static_cast<unsigned long>(GetPriorityClass(GetCurrentProcess())),
           (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1);
  Log(line);

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int code = 0;
  for (int i = 1; argv && i < argc; ++i) {
    if (wcsncmp(argv[i], L"--sleep=", 8) == 0) {
      Sleep(static_cast<DWORD>(_wtoi(argv[i] + 8)));
      Log(L"done");
    } else if (wcsncmp(argv[i], L"--exit=", 7) == 0) {
      code = _wtoi(argv[i] + 7);
    } else if (wcsncmp(argv[i], L"--quit-wait=", 12) == 0) {
      char program[MAX_PATH * 2];
      int n = WideCharToMultiByte(CP_ACP, 0, argv[i] + 12, -1, program, sizeof program, nullptr,
                                  nullptr);
      TExecFile exec(nullptr);
      InString s;
      s.Assign(program, n > 0 ? static_cast<size_t>(n - 1) : 0);
      exec.SetCommandLine(s);
      s.Assign("--sleep=1500", 12);
      exec.SetParameters(s);
      exec.SetWait(true);
      exec.SetWaitStyle(wRegular);
      PostQuitMessage(42);
      exec.Execute();
      Log(L"execute returned");
      return 7;
    }
  }
  return code;
}
