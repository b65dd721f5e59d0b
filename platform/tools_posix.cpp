// POSIX side of the functions only tools use.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"

namespace lumo {

bool FullPath(const PathChar* path, PathText& out) {
  out.Clear();
  if (!path[0]) return false;
  if (path[0] != '/') {
    if (!CurrentFolder(out)) return false;
    AddTrailingBackslash(out);
  }
  return out.Append(path);
}

bool ModifiedTime(const PathChar* path, double& days) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  struct tm local;
  time_t t = st.st_mtime;
  if (!localtime_r(&t, &local)) return false;
  double seconds = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff);
  days = seconds / 86400.0 + 25569.0;  // 1899-12-30 to 1970-01-01
  return true;
}

bool ReadHiddenLine(const char* prompt, char* out, size_t cap) {
  if (cap == 0) return false;
  out[0] = 0;
  FILE* tty = fopen("/dev/tty", "r+");
  if (!tty) return false;
  int fd = fileno(tty);
  termios old{};
  bool haveTerm = tcgetattr(fd, &old) == 0;
  if (haveTerm) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  fputs(prompt, tty);
  fflush(tty);
  bool ok = fgets(out, static_cast<int>(cap), tty) != nullptr;
  if (haveTerm) tcsetattr(fd, TCSAFLUSH, &old);
  fputs("\n", tty);
  fclose(tty);
  if (!ok) {
    out[0] = 0;
    return false;
  }
  size_t n = strlen(out);
  while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
  return true;
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

}  // namespace lumo
