// lumo-pack's Windows build: stored paths are absolute and Windows-style, and what it writes
// extracts again through the engine.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>

#include "archive_fixture.h"
#include "tools/lumo-pack/pack.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The inputs are named relative to the temporary directory, so the archive must turn them into
// absolute paths itself.
TEST(PackWin, CreateStoresAbsolutePathsAndExtracts) {
  test::TempDir dir;
  test::WriteFile(dir.path / "stub.bin", std::string(700, 'S'));
  test::WriteFile(dir.path / "one.txt", std::string("first"));
  test::WriteFile(dir.path / "two.bin", std::string(9000, 't'));
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  // Relative names resolve inside the temporary directory until the previous directory is restored
  // after extraction.
  SetCurrentDirectoryW(dir.path.c_str());

  pack::CreateOptions c;
  c.out = "out.exe";
  c.stub = "stub.bin";
  c.files = {"one.txt", "two.bin"};
  c.title = "Lumo Archive";
  c.run = "one.txt";
  pack::CreateArchive(c);

  pack::OpenArchive a;
  pack::Open("out.exe", a);
  ASSERT_TRUE(a.selfContained);
  ASSERT_EQ(a.table->count, 2);
  ShortText stored = a.table->entries[0].StoredPath();
  std::string path(stored.data(), stored.data() + stored.size());
  wchar_t full[MAX_PATH];
  // The expected text is one.txt's full path in the ANSI code page, so it compares byte for byte
  // with the stored path.
  GetFullPathNameW(L"one.txt", MAX_PATH, full, nullptr);
  char ansi[MAX_PATH * 2];
  WideCharToMultiByte(CP_ACP, 0, full, -1, ansi, sizeof ansi, nullptr, nullptr);
  EXPECT_EQ(path, ansi);
  // A drive letter, a colon and a backslash, as in C:\.
  EXPECT_EQ(path[1], ':');
  EXPECT_EQ(path[2], '\\');
  // The archive file is closed before Extract opens it again.
  a.source.Close();

  pack::ExtractOptions x;
  x.archive = "out.exe";
  x.outDir = "dest";
  std::ostringstream out, err;
  // Extract returns 0 on success; on failure its error stream is printed.
  EXPECT_EQ(pack::Extract(x, out, err), 0) << err.str();
  SetCurrentDirectoryW(before);
  // The current directory has been restored, so the results are read through dir.path.
  EXPECT_EQ(test::ReadFile(dir.path / "dest" / "one.txt"), "first");
  EXPECT_EQ(test::ReadFile(dir.path / "dest" / "two.bin"), std::string(9000, 't'));
}

// "setup.1" goes beside the program, whichever separator the output path uses.
TEST(PackWin, SideFileBesideTheProgram) {
  test::TempDir dir;
  test::WriteFile(dir.path / "stub.bin", std::string(700, 'S'));
  test::WriteFile(dir.path / "one.txt", std::string("first"));
  // The two output paths differ only in the separator before prog.exe.
  for (const char* out : {"fwd/prog.exe", "back\\prog.exe"}) {
    // The folder comes from the output path's prefix: "fwd/prog.exe" gives "fwd", "back\prog.exe"
    // gives "back".
    const std::string folder = std::string(out).substr(0, 4) == "fwd/" ? "fwd" : "back";
    std::filesystem::create_directory(dir.path / folder);
    pack::CreateOptions c;
    c.out = (dir.path / out).string();
    c.stub = (dir.path / "stub.bin").string();
    c.files = {(dir.path / "one.txt").string()};
    c.sideFile = true;
    pack::CreateArchive(c);
    EXPECT_TRUE(fs::is_regular_file(dir.path / folder / "setup.1")) << out;
    // The written program's size must be a multiple of eight bytes for either separator.
    EXPECT_EQ(fs::file_size(dir.path / folder / "prog.exe") % 8, 0u) << out;
  }
}

}  // namespace
}  // namespace lumo
