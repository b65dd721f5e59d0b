// lumo-pack.exe as a Windows user runs it from cmd: wildcards expanded by the program, the
// output never packed into itself, names compared with the system's own upper-case table.
#include <windows.h>

#include <gtest/gtest.h>

#include "archive_fixture.h"
#include "tools/lumo-pack/names.h"
#include "tools/lumo-pack/pack.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

// The table lumo-pack compares names with is the one Windows has: every character of the
// Basic Multilingual Plane upper-cased as the system does it for file names.
TEST(PackCmd, UpperCaseTableIsTheSystems) {
  using Upcase = WCHAR(WINAPI*)(WCHAR);
  auto upcase = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(upcase, nullptr);
  int differ = 0;
  for (unsigned c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::wstring one(1, static_cast<wchar_t>(c)), up(1, upcase(static_cast<WCHAR>(c)));
    if (pack::WindowsUpperCase(Utf8(one)) != Utf8(up) && ++differ <= 10)
      ADD_FAILURE() << std::hex << "U+" << c << ": the system gives U+" << unsigned(up[0]);
  }
  EXPECT_EQ(differ, 0);
}

class PackCmdLine : public ::testing::Test {
 protected:
  test::TempDir dir;

  void SetUp() override {
    fs::copy_file(LUMO_PACK_EXE, dir.path / "lumo-pack.exe");
    test::WriteFile(dir.path / "lumo.exe", std::string(700, 'S'));
  }
  // Runs `cmd /c LINE` in the test folder; the exit code.
  DWORD Cmd(const std::wstring& line) {
    std::wstring command = L"cmd.exe /c " + line;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.path.c_str(), &si, &pi))
      return 1000;
    WaitForSingleObject(pi.hProcess, 120000);
    DWORD code = 1001;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }
  // The entries of an archive: name parts (first layout) or paths (layout 2).
  std::vector<std::string> Names(const std::string& archive) {
    pack::OpenArchive a;
    pack::Open((dir.path / archive).string(), a);
    std::vector<std::string> names;
    for (uint64_t i = 0; a.layout2 && i < a.layout2->directory.count(); ++i) {
      const Layout2Entry e = a.layout2->directory.Entry(i);
      names.emplace_back(reinterpret_cast<const char*>(e.path), e.pathSize);
    }
    for (int i = 0; !a.layout2 && i < a.table->count; ++i) {
      ShortText s = a.table->entries[i].StoredPath();
      names.push_back(pack::NamePartOf(std::string(s.data(), s.data() + s.size())));
    }
    a.source.Close();
    return names;
  }
};

TEST_F(PackCmdLine, WildcardsExpandedByTheProgram) {
  for (const char* name : {"b.txt", "a.txt", "c.bin"}) test::WriteFile(dir.path / name, name);
  ASSERT_EQ(Cmd(L"lumo-pack.exe create out.exe *.txt"), 0u);
  EXPECT_EQ(Names("out.exe"), (std::vector<std::string>{"a.txt", "b.txt"}));
  // A folder matching is packed with its tree, as where the shell expands the pattern.
  fs::create_directory(dir.path / "more.txt");
  test::WriteFile(dir.path / "more.txt" / "in.bin", "in");
  ASSERT_EQ(Cmd(L"lumo-pack.exe create tree.exe *.txt"), 0u);
  EXPECT_EQ(Names("tree.exe"),
            (std::vector<std::string>{"a.txt", "b.txt", "more.txt", "more.txt/in.bin"}));
  fs::remove_all(dir.path / "more.txt");
  ASSERT_EQ(Cmd(L"lumo-pack.exe create out2.exe \"?.bin\" a.txt"), 0u);
  EXPECT_EQ(Names("out2.exe"), (std::vector<std::string>{"c.bin", "a.txt"}));

  // A pattern matching nothing is an error naming it; nothing is written.
  EXPECT_EQ(Cmd(L"lumo-pack.exe create none.exe *.zip a.txt 2> err.txt"), 2u);
  EXPECT_NE(test::ReadFile(dir.path / "err.txt").find("no file matches '*.zip'"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path / "none.exe"));
}

// Encrypted both ways: lumo-pack.exe opens what lumo-pack made on Linux (with OpenSSL), and
// what it seals itself (with CNG), a tree two levels deep, opens again.
TEST_F(PackCmdLine, EncryptedInterchange) {
  const std::string pattern = [] {
    std::string b(3000, '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7 + 3) % 256);
    return b;
  }();
  test::WriteFile(dir.path / "pw", std::string("interchange \xE2\x9C\x93\n"));
  // In a folder of its own: the programs here could be taken for its program half.
  fs::create_directory(dir.path / "from");
  fs::copy_file(LUMO_FIXTURES "/encrypted/linux.setup.1", dir.path / "from" / "setup.1");
  ASSERT_EQ(Cmd(L"lumo-pack.exe extract from\\setup.1 -o linux --password-file pw"), 0u);
  EXPECT_EQ(test::ReadFile(dir.path / "linux" / "tree" / "a.txt"), "made on Linux\n");
  EXPECT_EQ(test::ReadFile(dir.path / "linux" / "tree" / "sub" / "b.bin"), pattern);

  fs::create_directories(dir.path / "tree" / "sub");
  test::WriteFile(dir.path / "tree" / "a.txt", "made on Windows\n");
  test::WriteFile(dir.path / "tree" / "sub" / "b.bin", pattern);
  ASSERT_EQ(Cmd(L"lumo-pack.exe create sealed.exe --encrypt --password-file pw tree"), 0u);
  EXPECT_EQ(test::ReadFile(dir.path / "sealed.exe").find("made on"), std::string::npos);
  EXPECT_EQ(Cmd(L"lumo-pack.exe extract sealed.exe -o bad --password-file from\\setup.1"), 1u);
  EXPECT_FALSE(fs::exists(dir.path / "bad" / "tree"));
  ASSERT_EQ(Cmd(L"lumo-pack.exe extract sealed.exe -o win --password-file pw"), 0u);
  EXPECT_EQ(test::ReadFile(dir.path / "win" / "tree" / "sub" / "b.bin"), pattern);
}

// `create setup.exe *` twice in one folder: the second archive holds no earlier output.
TEST_F(PackCmdLine, OutputNeverPackedIntoItself) {
  test::WriteFile(dir.path / "one.txt", "one");
  ASSERT_EQ(Cmd(L"lumo-pack.exe create setup.exe *.txt"), 0u);
  ASSERT_EQ(Cmd(L"lumo-pack.exe create setup.exe * 2> err.txt"), 0u);
  const std::vector<std::string> names = Names("setup.exe");
  EXPECT_EQ(std::count(names.begin(), names.end(), "setup.exe"), 0) << names.size();
  EXPECT_EQ(std::count(names.begin(), names.end(), "one.txt"), 1);
  EXPECT_NE(test::ReadFile(dir.path / "err.txt").find("'setup.exe' left out"), std::string::npos);
}

TEST_F(PackCmdLine, AccentedNamesDifferingInCaseAreDuplicates) {
  fs::create_directory(dir.path / "a");
  fs::create_directory(dir.path / "b");
  test::WriteFile(dir.path / "a" / L"\u00e9t\u00e9.txt", "lower");
  test::WriteFile(dir.path / "b" / L"\u00c9T\u00c9.txt", "upper");
  EXPECT_EQ(Cmd(L"lumo-pack.exe create dup.exe a\\*.txt b\\*.txt 2> err.txt"), 2u);
  EXPECT_NE(test::ReadFile(dir.path / "err.txt").find("the same name"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path / "dup.exe"));
}

TEST_F(PackCmdLine, HelpForSlashQuestionMark) {
  EXPECT_EQ(Cmd(L"lumo-pack.exe /? > help.txt"), 0u);
  EXPECT_NE(test::ReadFile(dir.path / "help.txt").find("Subcommands:"), std::string::npos);
}

}  // namespace
}  // namespace lumo
