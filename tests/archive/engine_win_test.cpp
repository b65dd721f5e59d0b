// The engine on Win32 files, under Wine: wide paths, a target held by another handle, names
// Windows refuses, large entries through the writer thread and the workers.
#include <windows.h>

#include <gtest/gtest.h>

#include "archive/parallel.h"
#include "archive_fixture.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Both names include characters that need wide paths; RunProgram reads the trailer, then runs with
// only programPath set, as the POSIX fixture does.
class EngineWin : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path out = dir.path / L"d\u00e9st \u65e5\u672c";  // outside any single-byte code page
  fs::path prog = dir.path / L"pr\u00f6g \u0416.exe";
  test::RecordingHooks hooks;

  void SetUp() override {
    fs::create_directory(out);
    hooks.folder = out.wstring();
  }
  Status RunProgram(const Bytes& body) {
    test::WriteFile(prog, test::MakeProgram(Bytes(512, 0x4D), body, test::EmptyTrailer()));
    SettingsTrailer trailer;
    Status s = ReadSettingsTrailerAt(prog.c_str(), trailer);
    if (!s) return s;
    RunOptions options;
    options.programPath = prog.c_str();
    return ExtractionRun(trailer, hooks, options);
  }
  // Counts everything in out, which shows whether a temporary file was left.
  size_t Count() {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(out)) (void)e, ++n;
    return n;
  }
};

TEST_F(EngineWin, WidePathsAndAnsiNames) {
  // The stored name is in the ANSI code page; the folder is wide.
  const char stored[] = "C:\\DIR\\caf\xE9.txt";
  wchar_t expected[64];
  // The expected name comes from the system's own ANSI code page, so the check holds whatever page
  // the machine uses.
  int n = MultiByteToWideChar(CP_ACP, 0, "caf\xE9.txt", -1, expected, 64);
  ASSERT_GT(n, 0);
  ASSERT_TRUE(RunProgram(test::MakeBody({{stored, "wide"}, {"C:\\plain.txt", "p"}}).bytes).ok());
  EXPECT_EQ(test::ReadFile(out / expected), "wide");
  EXPECT_EQ(test::ReadFile(out / L"plain.txt"), "p");
  EXPECT_EQ(hooks.statuses.front(), expected);
}

TEST_F(EngineWin, TargetHeldOpenKeepsItsContent) {
  fs::path target = out / L"BUSY.TXT";
  test::WriteFile(target, std::string("original"));
  // The replacement fails under every share mode, whether the holder allows no one, readers or
  // readers and writers.
  for (DWORD share :
       {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    hooks = {};
    hooks.folder = out.wstring();
    Status s = RunProgram(test::MakeBody({{"C:\\BUSY.TXT", "replacement"}}).bytes);
    // Closed before the checks, so the next share mode and the final run can open the file.
    CloseHandle(held);
    EXPECT_STREQ(s.text(), "Internal error") << "share " << share;
    EXPECT_EQ(hooks.ends, 1);
    EXPECT_EQ(test::ReadFile(target), "original") << "share " << share;
    EXPECT_EQ(Count(), 1u) << "no temporary file left";
  }
  // Once released, it is replaced.
  hooks = {};
  hooks.folder = out.wstring();
  ASSERT_TRUE(RunProgram(test::MakeBody({{"C:\\BUSY.TXT", "replacement"}}).bytes).ok());
  EXPECT_EQ(test::ReadFile(target), "replacement");
}

TEST_F(EngineWin, UnreplaceableTargets) {
  fs::create_directory(out / L"SUB");
  // An existing folder, an empty name, two reserved device names and a character Windows refuses;
  // each one fails and leaves only SUB.
  for (const char* stored : {"C:\\SUB", "C:\\X\\", "C:\\CON", "C:\\NUL", "C:\\a?b"}) {
    hooks = {};
    hooks.folder = out.wstring();
    EXPECT_STREQ(RunProgram(test::MakeBody({{stored, "x"}}).bytes).text(), "Internal error")
        << stored;
    EXPECT_EQ(Count(), 1u) << stored;
  }
}

TEST_F(EngineWin, DamagedStreamKeepsExistingFile) {
  test::WriteFile(out / L"K.TXT", std::string("keep me"));
  test::Body body = test::MakeBody({{"C:\\K.TXT", std::string(20000, 'k')}});
  // Cutting four bytes from the stream's range makes it end early, which gives the status text
  // "error".
  body.Set(0, EntryHeader::kStreamLast, body.Get(0, EntryHeader::kStreamLast) - 4);
  EXPECT_STREQ(RunProgram(body.bytes).text(), "error");
  EXPECT_EQ(test::ReadFile(out / L"K.TXT"), "keep me");
  EXPECT_EQ(Count(), 1u);
}

// Entries of several 64 KB batches, written by the window's writer thread while it inflates,
// and by lumo-pack's workers: the same bytes, no temporary file left.
TEST_F(EngineWin, LargeEntriesThroughTheWriterThreadAndTheWorkers) {
  // Two seeded buffers, 13 letters and 10 digits, each longer than one 64 KB batch.
  std::string big(300000, 0), mid(70000, 0);
  uint32_t seed = 5;
  for (char& c : big)
    c = static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 13);
  for (char& c : mid)
    c = static_cast<char>('0' + ((seed = seed * 1103515245u + 12345u) >> 16) % 10);
  test::Body body =
      test::MakeBody({{"C:\\BIG.BIN", big}, {"C:\\S.TXT", "s"}, {"C:\\MID.BIN", mid}});
  // With 0 jobs, allEntries is left unset; with 2, a ParallelExtraction extracts all entries.
  for (int jobs : {0, 2}) {
    // Emptied between runs, so the second run's files and count are its own.
    for (auto& e : fs::directory_iterator(out)) fs::remove(e.path());
    test::WriteFile(prog, test::MakeProgram(Bytes(512, 0x4D), body.bytes, test::EmptyTrailer()));
    SettingsTrailer trailer;
    ASSERT_TRUE(ReadSettingsTrailerAt(prog.c_str(), trailer).ok());
    RunOptions options;
    options.programPath = prog.c_str();
    // Declared in the loop body, so it outlives the ExtractionRun that uses it.
    ParallelExtraction parallel(jobs);
    if (jobs > 0) options.allEntries = &parallel;
    Status s = ExtractionRun(trailer, hooks, options);
    ASSERT_TRUE(s.ok()) << s.text() << " jobs " << jobs;
    EXPECT_EQ(test::ReadFile(out / L"BIG.BIN"), big) << jobs;
    EXPECT_EQ(test::ReadFile(out / L"MID.BIN"), mid) << jobs;
    EXPECT_EQ(test::ReadFile(out / L"S.TXT"), "s") << jobs;
    EXPECT_EQ(Count(), 3u) << jobs;
  }
}

}  // namespace
}  // namespace lumo
