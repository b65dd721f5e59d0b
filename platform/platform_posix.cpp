// POSIX implementation: file descriptors, UTF-8 paths.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace lumo {

bool AnsiToPath(const uint8_t* bytes, size_t n, PathText& out) {
  out.Clear();
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] == 0) return false;
  char buf[PathText::kCapacity];
  if (!Cp1252ToUtf8(bytes, n, buf, sizeof buf)) return false;
  return out.Append(buf);
}

bool NativeToPath(const char* text, PathText& out) { return out.Assign(text); }

void PathToUtf8(const PathChar* path, char* out, size_t cap) {
  if (cap == 0) return;
  size_t n = PathLength(path);
  if (n > cap - 1) n = cap - 1;
  memcpy(out, path, n);
  out[n] = 0;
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
  struct stat st;
  if (stat(path, &st) == 0)
    return S_ISREG(st.st_mode) ? PathKind::File : S_ISDIR(st.st_mode) ? PathKind::Folder
                                                                       : PathKind::Other;
  return lstat(path, &st) == 0 ? PathKind::Other : PathKind::None;
}

bool MakeFolder(const PathChar* path) { return mkdir(path, 0777) == 0; }

bool RenameOver(const PathChar* from, const PathChar* to) {
  // rename() would also replace an empty folder; a target folder is never replaced.
  if (IsFolder(to)) return false;
  return rename(from, to) == 0;
}

bool RemoveFile(const PathChar* path) { return unlink(path) == 0; }

static int Fd(intptr_t h) { return static_cast<int>(h); }

bool File::OpenRead(const PathChar* path) {
  Close();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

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

int64_t File::Read(void* buffer, size_t n) {
  if (!IsOpen()) return -1;
  size_t done = 0;
  while (done < n) {
    ssize_t r = read(Fd(handle_), static_cast<char*>(buffer) + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
}

int64_t File::Write(const void* data, size_t n) {
  if (!IsOpen()) return -1;
  size_t done = 0;
  while (done < n) {
    ssize_t r = write(Fd(handle_), static_cast<const char*>(data) + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(done);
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

void File::Close() {
  if (IsOpen()) {
    close(Fd(handle_));
    handle_ = kNoHandle;
  }
}

}  // namespace lumo
