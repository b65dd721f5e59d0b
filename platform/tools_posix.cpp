// POSIX side of the functions only tools use.
#include <errno.h>
#include <poll.h>
#include <signal.h>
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

bool ModifiedFileTime(const PathChar* path, uint64_t& fileTime) {
  struct stat st;
  if (stat(path, &st) != 0 || st.st_mtim.tv_sec < 0) return false;
  fileTime = 116444736000000000ull + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000 +
             static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
  return true;
}

namespace {

// The signals that end a program at a prompt. While echo is off each is only noted; the prompt
// then puts the terminal back and raises it again, so nobody is left typing blind.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM};
constexpr int kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
volatile sig_atomic_t noted[kEndingCount];

void Note(int signal) {
  for (int i = 0; i < kEndingCount; ++i)
    if (kEndingSignals[i] == signal) noted[i] = 1;
}

class SignalsHeld {
 public:
  SignalsHeld() {
    sigemptyset(&ending_);
    for (int signal : kEndingSignals) sigaddset(&ending_, signal);
    pthread_sigmask(SIG_BLOCK, &ending_, &mask_);  // let in only while waiting for input
    struct sigaction note = {};
    note.sa_handler = Note;
    sigemptyset(&note.sa_mask);
    for (int i = 0; i < kEndingCount; ++i) {
      noted[i] = 0;
      sigaction(kEndingSignals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &note, nullptr);
    }
  }
  bool Interrupted() const {
    for (int i = 0; i < kEndingCount; ++i)
      if (noted[i]) return true;
    return false;
  }
  // Until fd has input; false when an ending signal came first.
  bool WaitForInput(int fd) {
    for (;;) {
      if (Interrupted()) return false;
      pollfd p = {fd, POLLIN, 0};
      const int r = ppoll(&p, 1, nullptr, &mask_);
      if (r > 0) return !Interrupted();
      if (r < 0 && errno != EINTR) return false;
    }
  }
  // The program's own handling back, then what came meanwhile delivered to it.
  ~SignalsHeld() {
    for (int i = 0; i < kEndingCount; ++i) sigaction(kEndingSignals[i], &saved_[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    for (int i = 0; i < kEndingCount; ++i)
      if (noted[i]) raise(kEndingSignals[i]);
  }

 private:
  sigset_t ending_, mask_;
  struct sigaction saved_[kEndingCount];
};

}  // namespace

bool ReadHiddenLine(const char* prompt, char* out, size_t cap) {
  if (cap == 0) return false;
  out[0] = 0;
  FILE* tty = fopen("/dev/tty", "r+");
  if (!tty) return false;
  bool ok = false;
  {
    SignalsHeld held;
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
    // One line, as fgets would read it; a line cut short by end of input still counts.
    size_t n = 0;
    while (n < cap - 1 && (n == 0 || out[n - 1] != '\n') && held.WaitForInput(fd)) {
      const ssize_t got = read(fd, out + n, cap - 1 - n);
      if (got <= 0) break;
      n += static_cast<size_t>(got);
    }
    out[n] = 0;
    ok = n > 0 && !held.Interrupted();
    if (haveTerm) tcsetattr(fd, TCSAFLUSH, &old);
    fputs("\n", tty);
    fclose(tty);
  }
  if (!ok) {
    memset(out, 0, cap);  // nothing of a half-typed password stays behind
    return false;
  }
  size_t n = strlen(out);
  while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
  return true;
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

}  // namespace lumo
