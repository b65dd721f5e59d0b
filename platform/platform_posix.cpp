// POSIX implementation: file descriptors, UTF-8 paths.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"

namespace lumo {

namespace {

// Decodes one UTF-8 sequence at s[i]; false for a malformed one.
bool NextCodePoint(const uint8_t* s, size_t n, size_t& i, uint32_t& cp) {
  unsigned c = s[i];
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > n) return false;
  cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += len;
  return true;
}

bool ValidUtf8(const uint8_t* s, size_t n) {
  uint32_t cp;
  for (size_t i = 0; i < n;)
    if (!NextCodePoint(s, n, i, cp)) return false;
  return true;
}

// iconv between UTF-8 and "CP<codePage>"; the whole text or nothing.
bool Iconv(const char* to, const char* from, const void* in, size_t n, void* out, size_t cap,
           size_t& written) {
  written = 0;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* src = const_cast<char*>(static_cast<const char*>(in));
  char* dst = static_cast<char*>(out);
  size_t left = n, room = cap;
  bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1) && left == 0 &&
            iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (ok) written = cap - room;
  return ok;
}

void CodePageName(unsigned codePage, char (&name)[16]) {
  snprintf(name, sizeof name, "CP%u", codePage);
}

bool IsCp1252(unsigned codePage) { return codePage == kAnsiCodePage || codePage == 1252; }

}  // namespace

int CodePageToText(unsigned codePage, const uint8_t* bytes, size_t n, PathChar* out, size_t cap) {
  if (cap == 0) return -1;
  out[0] = 0;
  if (memchr(bytes, 0, n)) return -1;
  size_t written = 0;
  bool ok;
  if (IsCp1252(codePage)) {
    ok = Cp1252ToUtf8(bytes, n, out, cap);
    written = ok ? strlen(out) : 0;
  } else if (codePage == kUtf8CodePage) {
    ok = ValidUtf8(bytes, n) && n < cap;
    if (ok) memcpy(out, bytes, n);
    written = n;
  } else {
    char name[16];
    CodePageName(codePage, name);
    ok = Iconv("UTF-8", name, bytes, n, out, cap - 1, written);
  }
  if (!ok || written > 0x7FFFFFFF) {
    out[0] = 0;
    return -1;
  }
  out[written] = 0;
  return static_cast<int>(written);
}

bool CodePageToPath(unsigned codePage, const uint8_t* bytes, size_t n, PathText& out) {
  out.Clear();
  char buf[PathText::kCapacity];
  int w = CodePageToText(codePage, bytes, n, buf, sizeof buf);
  return w >= 0 && out.Append(buf, static_cast<size_t>(w));
}

bool PathToCodePage(unsigned codePage, const PathChar* text, size_t n, uint8_t* out, size_t cap,
                    size_t& written) {
  written = 0;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  if (codePage == kUtf8CodePage) {
    if (!ValidUtf8(s, n) || n > cap) return false;
    memcpy(out, s, n);
    written = n;
    return true;
  }
  if (IsCp1252(codePage)) {
    uint32_t cp;
    for (size_t i = 0; i < n;) {
      if (!NextCodePoint(s, n, i, cp) || written == cap) return false;
      int byte = Cp1252Byte(cp);
      if (byte < 0) return false;
      out[written++] = static_cast<uint8_t>(byte);
    }
    return true;
  }
  // iconv refuses what the code page cannot hold; the round trip also catches what it would
  // map to a look-alike.
  char name[16];
  CodePageName(codePage, name);
  size_t m = 0;
  if (!Iconv(name, "UTF-8", s, n, out, cap, m)) return false;
  char back[PathText::kCapacity];
  size_t w = 0;
  if (!Iconv("UTF-8", name, out, m, back, sizeof back, w) || w != n || memcmp(back, s, n) != 0)
    return false;
  written = m;
  return true;
}

bool NativeToPath(const char* text, PathText& out) { return out.Assign(text); }

void PathToUtf8(const PathChar* path, char* out, size_t cap) {
  if (cap == 0) return;
  size_t n = PathLength(path);
  if (n > cap - 1) n = cap - 1;
  memcpy(out, path, n);
  out[n] = 0;
}

int LastSystemError() { return errno; }

void SystemErrorText(int code, char* out, size_t cap) {
  if (cap == 0) return;
  char buf[256];
  // The GNU strerror_r: the text may be its own or written into buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  snprintf(out, cap, "%s", text);
}

bool ProgramPath(PathText& out) {
  out.Clear();
  char buf[PathText::kCapacity];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return false;
  return out.Append(buf, static_cast<size_t>(n));
}

bool CurrentFolder(PathText& out) {
  out.Clear();
  char buf[PathText::kCapacity];
  if (!getcwd(buf, sizeof buf)) return false;
  return out.Append(buf);
}

bool TempFolder(PathText& out) {
  out.Clear();
  const char* dir = getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  if (!out.Append(dir)) return false;
  AddTrailingBackslash(out);
  return !out.Overflowed();
}

bool IsFile(const PathChar* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const PathChar* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

bool IsFolder(const PathChar* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

PathKind KindOf(const PathChar* path) {
  // lstat first: nothing there (the usual case when extracting) costs one call. A link is
  // followed; one that leads nowhere is something we do not replace.
  struct stat st;
  if (lstat(path, &st) != 0) return PathKind::None;
  if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) return PathKind::Other;
  return S_ISREG(st.st_mode)   ? PathKind::File
         : S_ISDIR(st.st_mode) ? PathKind::Folder
                               : PathKind::Other;
}

bool MakeFolder(const PathChar* path) { return mkdir(path, 0777) == 0; }

bool IsLink(const PathChar* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {
void UnmarkTemporary(const PathChar* path);
}  // namespace

bool RenameOver(const PathChar* from, const PathChar* to) {
  // A folder at `to` is never replaced: rename() refuses to put a file over a folder (EISDIR).
  if (rename(from, to) != 0) return false;
  UnmarkTemporary(from);
  return true;
}

bool RemoveFile(const PathChar* path) {
  const bool removed = unlink(path) == 0;
  UnmarkTemporary(path);  // its owner is done with it either way
  return removed;
}

namespace {

// The marked paths, copied, for a signal handler to read. A slot's state counts up by fours:
// +0 free, +1 being written, +2 marked; a handler takes a path only when the state reads the same
// before and after its copy, so a slot taken again meanwhile is never read half-written.
struct MarkSlot {
  std::atomic<unsigned> state{0};
  PathChar path[PathText::kCapacity];
};
constexpr int kMarkSlots = 64;  // more than lumo-pack's workers and finished entries together
MarkSlot marks[kMarkSlots];
static_assert(std::atomic<unsigned>::is_always_lock_free, "read from a signal handler");

bool HoldsPath(MarkSlot& slot, const PathChar* path, PathChar* copy) {
  const unsigned before = slot.state.load();
  if (before % 4 != 2) return false;
  memcpy(copy, slot.path, sizeof slot.path);
  copy[PathText::kCapacity - 1] = 0;
  return slot.state.load() == before && (!path || strcmp(copy, path) == 0);
}

void MarkTemporary(const PathChar* path) {
  for (MarkSlot& slot : marks) {
    unsigned free = slot.state.load();
    if (free % 4 != 0 || !slot.state.compare_exchange_strong(free, free + 1)) continue;
    const size_t n = strnlen(path, PathText::kCapacity - 1);
    memcpy(slot.path, path, n);
    slot.path[n] = 0;
    slot.state.store(free + 2);
    return;
  }
}

void UnmarkTemporary(const PathChar* path) {
  PathChar copy[PathText::kCapacity];
  for (MarkSlot& slot : marks) {
    if (!HoldsPath(slot, path, copy)) continue;
    slot.state.fetch_add(2);  // free again, a new round
    return;
  }
}

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::atomic<int> creating{0};
std::atomic<bool> ending{false};

}  // namespace

bool CreateMarkedTemporary(File& file, const PathChar* path) {
  // No interrupt is handled on this thread meanwhile; the handler waits for the others.
  sigset_t interrupts, saved;
  sigemptyset(&interrupts);
  for (int signal : kInterrupts) sigaddset(&interrupts, signal);
  pthread_sigmask(SIG_BLOCK, &interrupts, &saved);
  creating.fetch_add(1);
  const bool made = !ending.load() && file.CreateNew(path);
  if (made) MarkTemporary(path);
  creating.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return made;
}

namespace {

void RemoveTemporariesAndEnd(int signal) {
  ending.store(true);
  // Other threads may be creating a temporary file: a second at most for them to mark it.
  for (int i = 0; i < 1000 && creating.load() != 0; ++i) {
    timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  PathChar copy[PathText::kCapacity];
  for (MarkSlot& slot : marks)
    if (HoldsPath(slot, nullptr, copy)) unlink(copy);
  raise(signal);  // the default action again (SA_RESETHAND), taken once this handler returns
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
  struct sigaction clean = {};
  clean.sa_handler = RemoveTemporariesAndEnd;
  sigemptyset(&clean.sa_mask);
  clean.sa_flags = SA_RESETHAND;
  for (int signal : kInterrupts) {
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
      sigaction(signal, &clean, nullptr);
  }
}

static int Fd(intptr_t h) { return static_cast<int>(h); }

bool File::OpenRead(const PathChar* path) {
  Close();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

uint32_t RandomNumber() {
  uint32_t r = 0;
  while (getrandom(&r, sizeof r, 0) < 0 && errno == EINTR) {
  }
  return r;
}

bool File::OpenReadHeld(const PathChar* path) { return OpenRead(path); }

bool File::CreateOrEmpty(const PathChar* path) {
  Close();
  if (IsFolder(path)) return false;
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool File::CreateNew(const PathChar* path) {
  Close();
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool File::OpenExclusive(const PathChar* path) {
  Close();
  if (!IsFile(path)) return false;
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

// Calls move(done) until n bytes have moved, the end comes or a call fails (EINTR retried):
// bytes moved, or -1 when none moved before a failure.
template <class Move>
static int64_t Repeat(size_t n, Move move) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = move(done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

int64_t File::Read(void* buffer, size_t n) {
  if (!IsOpen()) return -1;
  char* to = static_cast<char*>(buffer);
  return Repeat(n, [&](size_t done) { return read(Fd(handle_), to + done, n - done); });
}

int64_t File::ReadAt(int64_t position, void* buffer, size_t n) {
  if (!IsOpen() || position < 0) return -1;
  char* to = static_cast<char*>(buffer);
  return Repeat(n, [&](size_t done) {
    return pread(Fd(handle_), to + done, n - done, static_cast<off_t>(position + done));
  });
}

int64_t File::Write(const void* data, size_t n) {
  if (!IsOpen()) return -1;
  const char* from = static_cast<const char*>(data);
  return Repeat(n, [&](size_t done) { return write(Fd(handle_), from + done, n - done); });
}

bool File::Seek(int64_t position) {
  if (!IsOpen() || position < 0) return false;
  return lseek(Fd(handle_), static_cast<off_t>(position), SEEK_SET) == position;
}

int64_t File::SeekEnd() {
  if (!IsOpen()) return -1;
  return lseek(Fd(handle_), 0, SEEK_END);
}

int64_t File::Tell() {
  if (!IsOpen()) return -1;
  return lseek(Fd(handle_), 0, SEEK_CUR);
}

int64_t File::Size() {
  if (!IsOpen()) return -1;
  struct stat st;
  if (fstat(Fd(handle_), &st) != 0) return -1;
  return st.st_size;
}

// 1601-01-01 to 1970-01-01 in 100 ns ticks.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;

bool File::SetModified(uint64_t fileTime) {
  if (!IsOpen() || fileTime < kUnixEpochTicks) return false;
  const uint64_t since = fileTime - kUnixEpochTicks;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(since / 10000000);
  times[1].tv_nsec = static_cast<long>(since % 10000000 * 100);
  return futimens(Fd(handle_), times) == 0;
}

void File::Close() {
  if (IsOpen()) {
    close(Fd(handle_));
    handle_ = kNoHandle;
  }
}

}  // namespace lumo
