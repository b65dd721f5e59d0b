// Files, folders and paths for the portable core. One header, two implementations:
// platform_win32.cpp (wide W APIs) and platform_posix.cpp. No Windows header here.
//
// Paths: on Windows a PathChar is wchar_t and the separator is '\'; on POSIX it is char (UTF-8
// as the file system takes it) and the separator is '/'. AddTrailingBackslash and
// RemoveTrailingBackslash work on the platform's separator, so on POSIX they add or remove '/'.
// FolderPart cuts after the last separator (Windows: '\' or ':'; POSIX: '/').
// Names inside the archive are Windows paths whatever the host: the archive core cuts them with
// its own helper (after the last '\', '/' or ':'), see archive/extraction.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

#ifdef _WIN32
using PathChar = wchar_t;
#define LUMO_PATH(text) L##text
inline constexpr PathChar kPathSeparator = L'\\';
#else
using PathChar = char;
#define LUMO_PATH(text) text
inline constexpr PathChar kPathSeparator = '/';
#endif

// Counted single-byte texts of at most 255 bytes, as the archive and the launcher keep them: a
// length byte and that many bytes, never zero-terminated (a scrambled text may hold any byte, 0
// included).
class ShortText {
 public:
  static constexpr size_t kCapacity = 255;

  ShortText() = default;
  ShortText(const void* bytes, size_t n) { Assign(bytes, n); }

  // Keeps at most 255 bytes.
  void Assign(const void* bytes, size_t n) {
    if (n > kCapacity) n = kCapacity;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) data_[i] = b[i];
    size_ = static_cast<uint8_t>(n);
  }
  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void resize(size_t n) { size_ = static_cast<uint8_t>(n > kCapacity ? kCapacity : n); }
  uint8_t operator[](size_t i) const { return data_[i]; }
  // Clears the bytes in a way the compiler keeps (a password's copy).
  void Wipe() {
    volatile uint8_t* p = data_;
    for (size_t i = 0; i < kCapacity; ++i) p[i] = 0;
    size_ = 0;
  }
  bool Equals(const ShortText& other) const {
    if (size_ != other.size_) return false;
    for (size_t i = 0; i < size_; ++i)
      if (data_[i] != other.data_[i]) return false;
    return true;
  }

 private:
  uint8_t size_ = 0;
  uint8_t data_[kCapacity] = {};
};

// Length of a zero-terminated path text.
size_t PathLength(const PathChar* text);

// A path of fixed capacity, always zero-terminated. An append that does not fit leaves the text
// as it was and marks it overflowed: such a text is never used as a path.
class PathText {
 public:
  static constexpr size_t kCapacity = 1024;

  PathText() { text_[0] = 0; }
  explicit PathText(const PathChar* text) {
    text_[0] = 0;
    Append(text);
  }

  const PathChar* c_str() const { return text_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool Overflowed() const { return overflowed_; }
  PathChar operator[](size_t i) const { return text_[i]; }
  PathChar back() const { return size_ ? text_[size_ - 1] : PathChar(0); }

  void Clear() {
    size_ = 0;
    text_[0] = 0;
    overflowed_ = false;
  }
  // Keeps the first n characters (n <= size()).
  void Truncate(size_t n) {
    if (n < size_) {
      size_ = n;
      text_[n] = 0;
    }
  }
  bool Append(const PathChar* text, size_t n) {
    if (n > kCapacity - 1 - size_) {
      overflowed_ = true;
      return false;
    }
    for (size_t i = 0; i < n; ++i) text_[size_ + i] = text[i];
    size_ += n;
    text_[size_] = 0;
    return true;
  }
  bool Append(const PathChar* text) { return Append(text, PathLength(text)); }
  bool Append(PathChar c) { return Append(&c, 1); }
  bool Assign(const PathChar* text) {
    Clear();
    return Append(text);
  }

 private:
  PathChar text_[kCapacity];
  size_t size_ = 0;
  bool overflowed_ = false;
};

// Appends the separator unless the text is empty or already ends with one.
void AddTrailingBackslash(PathText& path);
// Removes one final separator, if there is one.
void RemoveTrailingBackslash(PathText& path);
// The folder part of a path: up to and including its last separator (Windows also ':').
// Empty when the path holds none.
void FolderPart(const PathChar* path, PathText& out);

// Text conversions: the one road between archive texts (bytes of a code page) and the
// platform's text (Windows: UTF-16; POSIX: UTF-8), for the window, the launcher, paths and
// lumo-pack. Code pages are Windows code page numbers; kAnsiCodePage is the system's ANSI code
// page (Windows: CP_ACP; POSIX: Windows-1252). Windows converts through the system; POSIX knows
// 1252 and 65001 itself and asks iconv for the others (932, 936, 949, 950...).
inline constexpr unsigned kAnsiCodePage = 0;
inline constexpr unsigned kUtf8CodePage = 65001;
// n bytes of a code page into text: at most cap - 1 characters and a terminating zero. A zero
// byte refuses the whole text: every call the text reaches would end it there, naming a shorter,
// different file or program. A text that does not fit is refused too, never cut; so are (POSIX)
// bytes the code page does not hold. The length, or -1 when refused (out is then empty).
int CodePageToText(unsigned codePage, const uint8_t* bytes, size_t n, PathChar* out, size_t cap);
// The same into a path text; false when refused.
bool CodePageToPath(unsigned codePage, const uint8_t* bytes, size_t n, PathText& out);
// n characters of text into bytes of a code page, only when nothing is lost: the bytes must
// decode to the very same text (no best-fit or default character; this check also holds for
// UTF-8, where the system's own loss flags are not allowed). Writes at most cap bytes and sets
// written; false when a character has no bytes there or the result does not fit.
bool PathToCodePage(unsigned codePage, const PathChar* text, size_t n, uint8_t* out, size_t cap,
                    size_t& written);
// Archive texts (single-byte, the system's ANSI code page) into a path text:
// CodePageToPath(kAnsiCodePage, ...).
bool AnsiToPath(const uint8_t* bytes, size_t n, PathText& out);
// Windows-1252 bytes into UTF-8 (used on POSIX; also available on Windows for tools).
// Writes at most cap-1 bytes and a terminating zero; false when it did not fit.
bool Cp1252ToUtf8(const uint8_t* bytes, size_t n, char* out, size_t cap);
// The Windows-1252 byte of a character (Unicode code point), or -1 when it has none.
int Cp1252Byte(uint32_t codePoint);
// A command-line or locale text (Windows: ANSI code page; POSIX: as is) into a path text.
bool NativeToPath(const char* text, PathText& out);
// A path as UTF-8, for messages. Writes at most cap-1 bytes and a terminating zero.
void PathToUtf8(const PathChar* path, char* out, size_t cap);

// The calling thread's last system error (errno; Windows: GetLastError), read at once after the
// call that failed.
int LastSystemError();
// The system's text for an error code, without a final full stop or line break. Writes at most
// cap-1 bytes (UTF-8) and a terminating zero.
void SystemErrorText(int code, char* out, size_t cap);

// Where we are.
bool ProgramPath(PathText& out);    // the running executable (Windows: its module file name)
bool CurrentFolder(PathText& out);  // the process's current folder
bool TempFolder(PathText& out);     // the user's temporary folder, with a final separator

// File system.
bool IsFile(const PathChar* path);  // a file (not a folder) stands at path; POSIX: a regular file
bool PathExists(const PathChar* path);  // anything stands at path (file, folder, device, pipe)
bool IsFolder(const PathChar* path);    // a folder stands at path
// What stands at path, in one query: nothing, a file (POSIX: a regular file, links followed),
// a folder, or something else (a device, a pipe, a dangling link).
enum class PathKind : unsigned char { None, File, Folder, Other };
PathKind KindOf(const PathChar* path);
bool MakeFolder(const PathChar* path);  // creates the last element only
// Creates every missing level of path, from the top (a drive or share root is passed by). True
// when a folder stands at path afterwards; a level that is a file stops it, the file untouched.
bool MakeFolderPath(const PathChar* path);
// A symbolic link, junction or other reparse point stands at path (never followed).
bool IsLink(const PathChar* path);
// 32 bits from the system's cryptographic random source (names nobody can guess).
uint32_t RandomNumber();
// Both end the temporary mark of the path they move or remove (CreateMarkedTemporary, below).
bool RenameOver(const PathChar* from, const PathChar* to);  // replaces an existing file `to`
bool RemoveFile(const PathChar* path);

// For tools (lumo-pack); lumo.exe uses none of these.
// The absolute form of path. Windows: as GetFullPathName makes it ('/' becomes '\'); POSIX: the
// current folder put before a relative path, nothing else changed.
bool FullPath(const PathChar* path, PathText& out);
// When the file at path was last changed, in local time, as days since 30 December 1899 with the
// time of day as the fraction (the archive's time stamps).
bool ModifiedTime(const PathChar* path, double& days);
// The same as a Windows FILETIME (100 ns since 1601-01-01 UTC); false when unknown.
bool ModifiedFileTime(const PathChar* path, uint64_t& fileTime);
// Shows prompt on the terminal and reads one line typed there without echo; the line break is
// not kept. Writes at most cap-1 bytes and a terminating zero. False when there is no terminal
// or nothing could be read.
bool ReadHiddenLine(const char* prompt, char* out, size_t cap);
// Standard output goes to a terminal.
bool OutputIsTerminal();
// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the marked temporary files, then end the
// program as they would have (a signal the program ignores stays ignored).
void RemoveTemporariesOnInterrupt();

// Threads: lumo-pack's extraction workers and the window's writer thread.
// How many processors the machine has (at least 1).
int ProcessorCount();

// A lock with one condition to wait on.
class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;
  void Lock();
  void Unlock();
  // Called locked: lets go of the lock until NotifyAll (or spuriously), then holds it again.
  void Wait();
  void NotifyAll();

 private:
  alignas(16) unsigned char state_[96];
};

// Holds a monitor locked for its lifetime.
class Locked {
 public:
  explicit Locked(Monitor& m) : m_(m) { m_.Lock(); }
  ~Locked() { m_.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Monitor& m_;
};

// A signal one thread gives and another takes; each take waits for, and consumes, one give.
class Signal {
 public:
  Signal() = default;
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  bool Open(bool given);  // false when the system cannot make one
  void Give();
  void Take();

 private:
  void* state_ = nullptr;
};

// One thread running run(arg); the owner joins it (the destructor does, when Join was not called).
class Thread {
 public:
  Thread() = default;
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  bool Start(void (*run)(void*), void* arg);
  void Join();
  bool Running() const { return started_; }
  void RunBody() { run_(arg_); }  // the new thread's start (for the implementations)

 private:
  void (*run_)(void*) = nullptr;
  void* arg_ = nullptr;
  bool started_ = false;
  alignas(8) unsigned char handle_[8];
};

// An open file, closed by its owner. Positions are absolute byte offsets.
class File;
// File::CreateNew, the file marked as temporary at once: an interrupt (Ctrl+C, a hang-up,
// SIGTERM) removes it before the program ends, once RemoveTemporariesOnInterrupt() has armed it
// (lumo-pack), until RenameOver moves it or RemoveFile removes it. The interrupt waits until
// creation and mark are both done, so no file is created unmarked as the program ends. False once
// an interrupt is ending the program. POSIX; on Windows nothing is marked (the files are open
// without delete sharing there).
bool CreateMarkedTemporary(File& file, const PathChar* path);

class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = kNoHandle;
    }
    return *this;
  }

  // Reading, no restriction on others reading, writing or deleting it.
  bool OpenRead(const PathChar* path);
  // Reading; while it is open others may read the file but not write, rename or delete it
  // (Windows; on POSIX the same as OpenRead).
  bool OpenReadHeld(const PathChar* path);
  // A new file, or an existing one emptied; read and write, no sharing, normal attributes.
  bool CreateOrEmpty(const PathChar* path);
  // A new file only: fails when anything stands at path. Read and write, no sharing.
  bool CreateNew(const PathChar* path);
  // An existing file, read and write, no sharing, content kept: tells whether we could
  // replace it (on Windows fails while another handle holds it).
  bool OpenExclusive(const PathChar* path);

  bool IsOpen() const { return handle_ != kNoHandle; }
  // Bytes read (0 at the end), or -1 when the read failed.
  int64_t Read(void* buffer, size_t n);
  // The same from an absolute position, in one call where Seek and Read take two; the
  // position the file keeps for Read is not to be relied on afterwards.
  int64_t ReadAt(int64_t position, void* buffer, size_t n);
  // Bytes written, or -1 when the write failed.
  int64_t Write(const void* data, size_t n);
  // Absolute position; a negative one fails and leaves the position as it was.
  bool Seek(int64_t position);
  // Moves to the end; returns the size, or -1.
  int64_t SeekEnd();
  int64_t Tell();
  int64_t Size();
  // Sets the file's modification time, a Windows FILETIME (100 ns since 1601-01-01 UTC).
  bool SetModified(uint64_t fileTime);
  void Close();

 private:
  static constexpr intptr_t kNoHandle = -1;  // also INVALID_HANDLE_VALUE
  intptr_t handle_ = kNoHandle;
};

}  // namespace lumo
