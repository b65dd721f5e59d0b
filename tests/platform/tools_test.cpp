// The POSIX side of what lumo-pack asks of the platform: full paths, folders made level by
// level, file times and the hidden password prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"

namespace lumo {
namespace {

TEST(FullPath, RelativeGetsTheCurrentFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* given;
    std::string full;
  } cases[] = {
      {"a.txt", cwd + "/a.txt"}, {"sub/b.txt", cwd + "/sub/b.txt"}, {"/abs/c.txt", "/abs/c.txt"}};
  for (const Case& c : cases) {
    PathText out;
    ASSERT_TRUE(FullPath(c.given, out)) << c.given;
    EXPECT_EQ(std::string(out.c_str()), c.full) << c.given;
  }
  PathText out;
  EXPECT_FALSE(FullPath("", out));
}

// A destination several levels below the last existing folder is made level by level; a level
// that is a file stops it without touching the file.
TEST(MakeFolderPath, EveryMissingLevel) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "lumo-platform-levels";
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Case {
    const char* label;
    std::string path;
    bool made;
  } cases[] = {{"one level", (dir / "one").string(), true},
               {"three levels", (dir / "a/b/c").string(), true},
               {"final separator", (dir / "d/e/").string(), true},
               {"doubled separators", (dir / "f//g").string(), true},
               {"exists already", dir.string(), true},
               {"a file on the way", (dir / "file/x/y").string(), false}};
  std::ofstream(dir / "file") << "kept";
  for (const Case& c : cases) {
    EXPECT_EQ(MakeFolderPath(c.path.c_str()), c.made) << c.label;
    EXPECT_EQ(fs::is_directory(c.path), c.made) << c.label;
  }
  std::ifstream kept(dir / "file");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(MakeFolderPath(""));
  fs::remove_all(dir);
}

TEST(ModifiedTime, DaysSince1899InLocalTime) {
  const auto dir = std::filesystem::temp_directory_path() / "lumo-platform-time";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "f").string();
  std::ofstream(file) << "x";
  struct utimbuf times = {1700000000, 1700000000};  // 2023-11-14 22:13:20 UTC
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  double days = 0;
  ASSERT_TRUE(ModifiedTime(file.c_str(), days));
  // Local time: within a day of the UTC value whatever the time zone.
  EXPECT_NEAR(days, 1700000000 / 86400.0 + 25569.0, 1.0);
  EXPECT_FALSE(ModifiedTime((dir / "missing").c_str(), days));
  std::filesystem::remove_all(dir);
}

// The prompt turns echo off on the terminal; however it ends, typed, interrupted or hung up on,
// the terminal echoes again afterwards, and a signal still ends the program as it would have.
TEST(HiddenLine, TheTerminalEchoesAgainHoweverThePromptEnds) {
  struct Case {
    const char* label;
    const char* typed;  // nullptr: a signal instead
    int signal;
  } cases[] = {
      {"a typed line", "s3cret\n", 0},
      {"Ctrl+C", nullptr, SIGINT},
      {"a hang-up", nullptr, SIGHUP},
      {"kill", nullptr, SIGTERM},
  };
  for (const Case& c : cases) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0) << c.label;
    if (child == 0) {
      char line[64];
      const bool ok = ReadHiddenLine("Password: ", line, sizeof line);
      _exit(ok && std::string(line) == "s3cret" ? 0 : 3);
    }
    // The terminal's own settings, as the prompt leaves them.
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0) << c.label;
    std::string shown;
    while (shown.find("Password: ") == std::string::npos) {
      pollfd p = {master, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 10000), 1) << c.label << ": no prompt, only '" << shown << "'";
      char buf[64];
      const ssize_t n = read(master, buf, sizeof buf);
      ASSERT_GT(n, 0) << c.label;
      shown.append(buf, static_cast<size_t>(n));
    }
    termios during{};
    ASSERT_EQ(tcgetattr(terminal, &during), 0);
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << c.label << ": echo was on during the prompt";
    if (c.typed)
      ASSERT_EQ(write(master, c.typed, strlen(c.typed)), static_cast<ssize_t>(strlen(c.typed)));
    else
      kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.typed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.label;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.label;
    }
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << c.label << ": the terminal was left without echo";
    close(terminal);
    close(master);
  }
}

// An interrupt removes the temporary files marked at that moment, and only those, then ends the
// program by the same signal.
TEST(Temporaries, AnInterruptRemovesTheMarkedOnes) {
  const auto dir = std::filesystem::temp_directory_path() / "lumo-platform-temporaries";
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {  // (SIGQUIT would leave a core file)
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string marked = (dir / "marked.tmp").string();
    const std::string unmarked = (dir / "unmarked.tmp").string();
    const std::string kept = (dir / "kept.txt").string();
    std::ofstream(kept) << "x";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemoveTemporariesOnInterrupt();
      File a, b;
      if (!CreateMarkedTemporary(a, unmarked.c_str()) || !CreateMarkedTemporary(b, marked.c_str()))
        _exit(4);
      RemoveFile(unmarked.c_str());    // ends its mark
      std::ofstream(unmarked) << "x";  // another file there now, not the program's
      raise(signal);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
    EXPECT_FALSE(std::filesystem::exists(marked)) << strsignal(signal);
    EXPECT_TRUE(std::filesystem::exists(unmarked)) << strsignal(signal);
    EXPECT_TRUE(std::filesystem::exists(kept)) << strsignal(signal);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lumo
