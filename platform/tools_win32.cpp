// Win32 side of the functions only tools use.
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "platform/platform.h"

namespace lumo {

bool FullPath(const PathChar* path, PathText& out) {
  out.Clear();
  wchar_t buf[PathText::kCapacity];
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
  days = static_cast<double>(ticks) / 864e9 - 109205.0;  // 1601-01-01 to 1899-12-30
  return true;
}

bool ReadHiddenLine(const char* prompt, char* out, size_t cap) {
  if (cap == 0) return false;
  out[0] = 0;
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  GetConsoleMode(in, &mode);
  SetConsoleMode(in, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT);
  fputs(prompt, stderr);
  DWORD got = 0;
  DWORD want = cap - 1 > 0xFFFF ? 0xFFFF : static_cast<DWORD>(cap - 1);
  bool ok = ReadFile(in, out, want, &got, nullptr) != 0;
  SetConsoleMode(in, mode);
  CloseHandle(in);
  fputs("\n", stderr);
  if (!ok) got = 0;
  out[got] = 0;
  while (got > 0 && (out[got - 1] == '\n' || out[got - 1] == '\r')) out[--got] = 0;
  return ok;
}

bool OutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace lumo
