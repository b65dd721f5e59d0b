// Win32 implementation: wide (W) APIs throughout; archive texts come in through CP_ACP.
#include <windows.h>

#include "platform/platform.h"

namespace lumo {

// Handles are kept as intptr_t in File; this casts one back to the HANDLE it came from.
static HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// n is what the Win32 call returned: 0 on failure, the length without terminator on success, or
// cap or more when the buffer was too small (GetModuleFileNameW returns exactly cap when it cuts
// the name short). For example, with cap 260 a return of 300 is refused rather than appending cut
// text.
static bool Terminated(PathText& out, const wchar_t* buf, DWORD n, DWORD cap) {
  if (n == 0 || n >= cap) return false;  // failed, or cut short by the buffer
  return out.Append(buf, n);
}

// kAnsiCodePage becomes CP_ACP, the system's ANSI page; any other value is passed on as a Windows
// code page number.
static UINT SystemCodePage(unsigned codePage) {
  return codePage == kAnsiCodePage ? CP_ACP : codePage;
}

// Returns the wide characters written, 0 for empty input or -1 on error. out[0] is set first, so
// out is terminated whenever cap > 0, even on failure.
int CodePageToText(unsigned codePage, const uint8_t* bytes, size_t n, PathChar* out, size_t cap) {
  if (cap == 0) return -1;
  out[0] = 0;
  // A zero byte inside the input would end the text early for C-string users, so such input is
  // refused.
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] == 0) return -1;
  if (n == 0) return 0;
  // The Win32 call takes int lengths, so larger counts cannot be passed.
  if (n > 0x7FFFFFFF || cap > 0x7FFFFFFF) return -1;
  // Flags 0: what the A functions would make of the bytes. Too small a buffer fails outright.
  int w = MultiByteToWideChar(SystemCodePage(codePage), 0, reinterpret_cast<const char*>(bytes),
                              static_cast<int>(n), out, static_cast<int>(cap) - 1);
  // Only cap - 1 characters are offered, keeping a slot for the terminator at out[w].
  if (w <= 0) return -1;
  out[w] = 0;
  return w;
}

bool CodePageToPath(unsigned codePage, const uint8_t* bytes, size_t n, PathText& out) {
  out.Clear();
  wchar_t buf[PathText::kCapacity];
  // An empty input gives w 0, so the call succeeds with an empty path.
  int w = CodePageToText(codePage, bytes, n, buf, PathText::kCapacity);
  return w >= 0 && out.Append(buf, static_cast<size_t>(w));
}

bool PathToCodePage(unsigned codePage, const PathChar* text, size_t n, uint8_t* out, size_t cap,
                    size_t& written) {
  // written stays 0 unless the whole text converts without loss. The output bytes are not
  // terminated.
  written = 0;
  if (n == 0) return true;
  // back holds kCapacity characters, so longer text could not be checked in the round trip.
  if (n >= PathText::kCapacity || cap > 0x7FFFFFFF) return false;
  // No flags: WC_NO_BEST_FIT_CHARS and the used-default-char check are invalid for UTF-8 and
  // some other code pages. The round trip below finds every loss instead.
  UINT cp = SystemCodePage(codePage);
  char* bytes = reinterpret_cast<char*>(out);
  int m = WideCharToMultiByte(cp, 0, text, static_cast<int>(n), bytes, static_cast<int>(cap),
                              nullptr, nullptr);
  if (m <= 0) return false;
  wchar_t back[PathText::kCapacity];
  // Characters the page lacks come back as a default character, so back then differs from text.
  // For example, if one character has no byte form, back no longer matches text at that index.
  int w = MultiByteToWideChar(cp, 0, bytes, m, back, PathText::kCapacity);
  bool same = w == static_cast<int>(n);
  for (int i = 0; same && i < w; ++i) same = back[i] == text[i];
  SecureZeroMemory(back, sizeof back);  // may be a password
  // On a loss out may already hold bytes, but written remains 0.
  if (!same) return false;
  written = static_cast<size_t>(m);
  return true;
}

bool NativeToPath(const char* text, PathText& out) {
  size_t n = 0;
  while (text[n]) ++n;
  return CodePageToPath(kAnsiCodePage, reinterpret_cast<const uint8_t*>(text), n, out);
}

// out always ends terminated when cap > 0. On overflow the longest prefix that fits is kept.
void PathToUtf8(const PathChar* path, char* out, size_t cap) {
  if (cap == 0) return;
  out[0] = 0;
  int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, out, static_cast<int>(cap), nullptr, nullptr);
  if (n <= 0) {
    // Too long for cap: cut it, keeping whole characters.
    size_t len = PathLength(path);
    // Drops one UTF-16 unit per round and retries with cap - 1, leaving room for the terminator.
    // With cap 4 and L"abcdef", lengths 5 and 4 fail, and length 3 gives "abc" followed by out[3]
    // = 0.
    while (len > 0) {
      --len;
      n = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(len), out,
                              static_cast<int>(cap) - 1, nullptr, nullptr);
      if (n > 0) {
        out[n] = 0;
        return;
      }
    }
    // Reset in case a failed call wrote into out.
    out[0] = 0;
  }
}

int LastSystemError() { return static_cast<int>(GetLastError()); }

void SystemErrorText(int code, char* out, size_t cap) {
  wchar_t text[256];
  // Language 0 lets the system pick. If the call fails, n is 0 and out gets empty text.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, 256, nullptr);
  while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L'.')) --n;
  // Trailing CR, LF and full stops have been dropped, so the message fits inside a sentence.
  text[n] = 0;
  PathToUtf8(text, out, cap);
}

bool ProgramPath(PathText& out) {
  out.Clear();
  wchar_t buf[PathText::kCapacity];
  // A null module names the running program's own file.
  DWORD n = GetModuleFileNameW(nullptr, buf, PathText::kCapacity);
  return Terminated(out, buf, n, PathText::kCapacity);
}

bool CurrentFolder(PathText& out) {
  out.Clear();
  wchar_t buf[PathText::kCapacity];
  DWORD n = GetCurrentDirectoryW(PathText::kCapacity, buf);
  return Terminated(out, buf, n, PathText::kCapacity);
}

bool TempFolder(PathText& out) {
  out.Clear();
  wchar_t buf[PathText::kCapacity];
  // The result ends with a backslash.
  DWORD n = GetTempPathW(PathText::kCapacity, buf);
  return Terminated(out, buf, n, PathText::kCapacity);
}

namespace {

// A path as the file system takes it: from MAX_PATH's reach on (CreateDirectory stops at 248),
// the full path with the \\?\ prefix, which lifts the limit; shorter paths as they are.
class SystemPath {
 public:
  // path_ points at the caller's text unless the long form is built, so that text must outlive the
  // object. Passed as a temporary to a call, it lives until the call returns.
  explicit SystemPath(const wchar_t* path) : path_(path) {
    size_t n = 0;
    while (path[n]) ++n;
    if (n < 248 || (path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?')) return;
    wchar_t full[PathText::kCapacity];
    DWORD got = GetFullPathNameW(path, PathText::kCapacity, full, nullptr);
    // On failure the path is kept as given.
    if (got == 0 || got >= PathText::kCapacity) return;
    const bool unc = full[0] == L'\\' && full[1] == L'\\';
    // \\server\share becomes \\?\UNC\server\share. The copy below starts at index 1, so only the
    // second leading backslash follows "UNC".
    const wchar_t* head = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    size_t at = 0;
    while (head[at]) buf_[at] = head[at], ++at;
    // i <= got also copies the terminator. The 8 spare slots in buf_ take the prefix.
    for (DWORD i = unc ? 1 : 0; i <= got; ++i) buf_[at++] = full[i];
    path_ = buf_;
  }
  operator const wchar_t*() const { return path_; }

 private:
  const wchar_t* path_;
  wchar_t buf_[PathText::kCapacity + 8];
};

// Returns INVALID_FILE_ATTRIBUTES when the path is missing or cannot be queried.
DWORD Attributes(const wchar_t* path) { return GetFileAttributesW(SystemPath(path)); }

}  // namespace

bool IsFile(const PathChar* path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const PathChar* path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const PathChar* path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

PathKind KindOf(const PathChar* path) {
  DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return PathKind::None;
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

bool MakeFolder(const PathChar* path) { return CreateDirectoryW(SystemPath(path), nullptr) != 0; }

// This is true for any reparse point, junctions included, not only symbolic links.
bool IsLink(const PathChar* path) {
  DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool RenameOver(const PathChar* from, const PathChar* to) {
  // An existing file at to is replaced. Each path gets its own long form.
  return MoveFileExW(SystemPath(from), SystemPath(to), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RemoveFile(const PathChar* path) { return DeleteFileW(SystemPath(path)) != 0; }

// RtlGenRandom, the system's random source; advapi32 is a known DLL on every Windows.
extern "C" __declspec(dllimport) BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG size);

uint32_t RandomNumber() {
  uint32_t r = 0;
  // Fills all four bytes of r from the system random source.
  SystemFunction036(&r, sizeof r);
  return r;
}

// CREATE_NEW fails if the path exists, so the caller gets a file no one else made.
bool CreateMarkedTemporary(File& file, const PathChar* path) { return file.CreateNew(path); }

// Returns -1 on any failure. Every open goes through the long-path form.
static intptr_t Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE h = CreateFileW(SystemPath(path), access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  // Only disk files: a device name (CON, NUL, COM1) is not a file we read or replace.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    // Closed before failing, so no handle is left behind.
    CloseHandle(h);
    return -1;
  }
  return reinterpret_cast<intptr_t>(h);
}

bool File::OpenRead(const PathChar* path) {
  // Any handle already held is released before the new open.
  Close();
  // Others may keep reading, writing or deleting the file while it is open here.
  handle_ = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 OPEN_EXISTING);
  return IsOpen();
}

bool File::OpenReadHeld(const PathChar* path) {
  Close();
  // Read sharing only: while this handle is open, others cannot open the file to write or delete
  // it.
  handle_ = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  return IsOpen();
}

bool File::CreateOrEmpty(const PathChar* path) {
  Close();
  // Truncates an existing file or creates a new one. No sharing is allowed.
  handle_ = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  return IsOpen();
}

bool File::CreateNew(const PathChar* path) {
  Close();
  handle_ = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  return IsOpen();
}

bool File::OpenExclusive(const PathChar* path) {
  Close();
  // The file must already exist, and no other handle may share it.
  handle_ = Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  return IsOpen();
}

// Reads until n bytes are in, the end comes or a read fails: at the file's position, or at *at
// (which a read at an offset reports as ERROR_HANDLE_EOF at the end). Bytes read, or -1 when
// none were read before a failure.
static int64_t ReadUntil(HANDLE h, char* to, size_t n, const int64_t* at) {
  size_t done = 0;
  while (done < n) {
    // ReadFile takes a DWORD count, so reads go in pieces of at most 1 GiB. For example, 3 GiB
    // takes three reads.
    DWORD want = n - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n - done);
    OVERLAPPED where = {};
    if (at) {
      // With an offset, each piece starts after the bytes already read.
      const uint64_t from = static_cast<uint64_t>(*at) + done;
      where.Offset = static_cast<DWORD>(from);
      where.OffsetHigh = static_cast<DWORD>(from >> 32);
    }
    DWORD got = 0;
    if (!ReadFile(h, to + done, want, &got, at ? &where : nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      // A failure after some data returns the partial count, so those bytes are not lost.
      return done ? static_cast<int64_t>(done) : -1;
    }
    // A successful zero-byte read means end of file; without this check the loop would never end.
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

int64_t File::Read(void* buffer, size_t n) {
  if (!IsOpen()) return -1;
  return ReadUntil(H(handle_), static_cast<char*>(buffer), n, nullptr);
}

int64_t File::ReadAt(int64_t position, void* buffer, size_t n) {
  // Negative positions are refused before they are converted to an unsigned offset.
  if (!IsOpen() || position < 0) return -1;
  return ReadUntil(H(handle_), static_cast<char*>(buffer), n, &position);
}

bool File::SetModified(uint64_t fileTime) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(fileTime);
  t.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  // fileTime is in FILETIME units. Null creation and access times leave those two unchanged.
  return IsOpen() && SetFileTime(H(handle_), nullptr, nullptr, &t);
}

int64_t File::Write(const void* data, size_t n) {
  if (!IsOpen()) return -1;
  size_t done = 0;
  while (done < n) {
    DWORD want = n - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n - done);
    DWORD put = 0;
    if (!WriteFile(H(handle_), static_cast<const char*>(data) + done, want, &put, nullptr))
      return done ? static_cast<int64_t>(done) : -1;
    // A zero-byte write stops the loop instead of spinning. Like ReadUntil, it returns -1 only
    // when nothing was written.
    if (put == 0) break;
    done += put;
  }
  return static_cast<int64_t>(done);
}

bool File::Seek(int64_t position) {
  if (!IsOpen() || position < 0) return false;
  LARGE_INTEGER to;
  to.QuadPart = position;
  // The position is absolute, from the start of the file.
  return SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN) != 0;
}

int64_t File::SeekEnd() {
  if (!IsOpen()) return -1;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  // Moving 0 from the end reports the end's offset, which is the file size, and leaves the
  // position there.
  if (!SetFilePointerEx(H(handle_), zero, &at, FILE_END)) return -1;
  return at.QuadPart;
}

int64_t File::Tell() {
  if (!IsOpen()) return -1;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  // Moving 0 from the current position reads the position without changing it.
  if (!SetFilePointerEx(H(handle_), zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

int64_t File::Size() {
  if (!IsOpen()) return -1;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(H(handle_), &size)) return -1;
  return size.QuadPart;
}

void File::Close() {
  if (IsOpen()) {
    CloseHandle(H(handle_));
    // Reset so that a second Close, or an IsOpen check, sees no handle.
    handle_ = kNoHandle;
  }
}

}  // namespace lumo
