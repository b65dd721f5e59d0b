// The POSIX side of what lumo-pack asks of the platform: full paths and file times.
#include <gtest/gtest.h>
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

}  // namespace
}  // namespace lumo
