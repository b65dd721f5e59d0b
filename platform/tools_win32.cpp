// Win32 side of the functions only tools use.
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <iterator>

#include "platform/platform.h"

namespace lumo {

bool FullPath(const PathChar* path, PathText& out) {
  out.Clear();
  wchar_t buf[PathText::kCapacity];
  // Resolves the path against the current folder. A return of cap or more is the size needed, so
  // it is refused.
  DWORD n = GetFullPathNameW(path, PathText::kCapacity, buf, nullptr);
  if (n == 0 || n >= PathText::kCapacity) return false;
  return out.Append(buf, n);
}

bool ModifiedTime(const PathChar* path, double& days) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
      !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local))
    return false;
  uint64_t ticks = (uint64_t{local.dwHighDateTime} << 32) | local.dwLowDateTime;
  // Ticks are 100 ns, which gives 864e9 per day. A local time of 1899-12-30 00:00 gives 109205
  // days and so 0.
  days = static_cast<double>(ticks) / 864e9 - 109205.0;  // 1601-01-01 to 1899-12-30
  return true;
}

bool ModifiedFileTime(const PathChar* path, uint64_t& fileTime) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
  // UTC ticks, with no local conversion.
  fileTime =
      (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
  return true;
}

bool ReadHiddenLine(const char* prompt, char* out, size_t cap) {
  if (cap == 0) return false;
  out[0] = 0;
  // The console itself, so a redirected standard input does not stop the prompt.
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  GetConsoleMode(in, &mode);
  // Echo off, with line input kept on so the read returns at Enter.
  SetConsoleMode(in, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT);
  fputs(prompt, stderr);
  // Wide characters: console bytes would come in the OEM code page, not the UTF-8 asked for.
  wchar_t typed[512];
  DWORD got = 0;
  // One slot is kept back from the typed buffer.
  bool ok = ReadConsoleW(in, typed, std::size(typed) - 1, &got, nullptr) != 0;
  SetConsoleMode(in, mode);
  CloseHandle(in);
  fputs("\n", stderr);
  if (!ok) got = 0;
  while (got > 0 && (typed[got - 1] == L'\n' || typed[got - 1] == L'\r')) --got;
  // Leaves room for the terminator and keeps the count within int.
  const int capacity = cap - 1 > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(cap - 1);
  int n = got == 0 ? 0
                   : WideCharToMultiByte(CP_UTF8, 0, typed, static_cast<int>(got), out, capacity,
                                         nullptr, nullptr);
  if (got > 0 && n == 0) ok = false;  // longer than out holds
  SecureZeroMemory(typed, sizeof typed);
  // n is 0 whenever nothing converted, so out ends empty.
  out[n] = 0;
  return ok;
}

bool OutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

void RemoveTemporariesOnInterrupt() {}  // the temporary files are open without delete sharing

}  // namespace lumo
