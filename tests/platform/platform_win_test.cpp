// The Win32 side of the platform layer, under Wine: the program's own path and "setup.1" beside
// it, folders made from the drive down, code pages, full paths, file times, the console prompt.
#include <windows.h>

#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

std::wstring ProgramFile() {
  PathText p;
  EXPECT_TRUE(ProgramPath(p));
  return p.c_str();
}

TEST(Win32Platform, ProgramAndFolders) {
  std::wstring self = ProgramFile();
  EXPECT_TRUE(self.ends_with(L"platform_win_tests.exe")) << fs::path(self).string();
  EXPECT_TRUE(IsFile(self.c_str()));
  EXPECT_FALSE(IsFolder(self.c_str()));
  PathText folder;
  FolderPart(self.c_str(), folder);
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_TRUE(IsFolder(folder.c_str()));
  PathText temp, current;
  ASSERT_TRUE(TempFolder(temp));
  EXPECT_EQ(temp.back(), L'\\');
  EXPECT_TRUE(IsFolder(temp.c_str()));
  ASSERT_TRUE(CurrentFolder(current));
  EXPECT_TRUE(IsFolder(current.c_str()));

  // Our own file can be opened for reading while we run, and has no marker. (It is a bare image
  // without a record: judged by its section table, when that lies in its first 1 KB, it is a
  // damaged archive.)
  SettingsTrailer t;
  Status s = ReadSettingsTrailer(t);
  EXPECT_TRUE(s.ok() || std::string(s.text()) == kDamagedProgram) << s.text();
  EXPECT_FALSE(HasArchiveMarker(t));
}

// Every missing level from the drive down, with either separator; a file on the way stops it.
TEST(Win32Platform, MakeFolderPathFromTheDrive) {
  const fs::path top = L"C:\\lumo-levels";
  fs::remove_all(top);
  struct Case {
    const wchar_t* path;
    bool made;
  } cases[] = {{L"C:\\lumo-levels\\a\\b\\c", true},
               {L"C:/lumo-levels/d/e/", true},
               {L"C:\\lumo-levels\\f\\\\g\\", true},
               {L"C:\\", true},
               {L"C:\\lumo-levels\\file\\x", false}};
  fs::create_directory(top);
  test::WriteFile(top / L"file", std::string("kept"));
  for (const Case& c : cases) {
    EXPECT_EQ(MakeFolderPath(c.path), c.made) << fs::path(c.path).string();
    EXPECT_EQ(IsFolder(c.path), c.made) << fs::path(c.path).string();
  }
  EXPECT_EQ(test::ReadFile(top / L"file"), "kept");
  fs::remove_all(top);
}

// The folder part ends at the last backslash or colon; exactly one backslash before setup.1.
TEST(Win32Platform, SideFileBesideProgram) {
  struct Case {
    const wchar_t* program;
    const wchar_t* sideFile;
  } cases[] = {{L"C:\\lumo-side-test.exe", L"C:\\setup.1"},
               {L"C:\\lumo-apps\\x.exe", L"C:\\lumo-apps\\setup.1"}};
  CreateDirectoryW(L"C:\\lumo-apps", nullptr);
  Bytes body = test::MakeBody({{"C:\\A.TXT", "side"}}).bytes;
  for (const Case& c : cases) {
    SettingsTrailer t = test::EmptyTrailer();
    ArchiveSource source;
    DeleteFileW(c.sideFile);
    EXPECT_STREQ(OpenArchiveSourceAt(t, c.program, source).text(), "Internal error");
    test::WriteFile(fs::path(c.sideFile), body);
    ASSERT_TRUE(OpenArchiveSourceAt(t, c.program, source).ok()) << fs::path(c.sideFile).string();
    EXPECT_EQ(source.BodyStart, 0);
    EXPECT_EQ(source.BodyLast, static_cast<int32_t>(body.size() - 1));
    source.Close();
    EXPECT_TRUE(DeleteFileW(c.sideFile)) << "closed again";
  }
  RemoveDirectoryW(L"C:\\lumo-apps");

  // The running program with "setup.1" in its own folder, extracted through the engine.
  PathText folder;
  FolderPart(ProgramFile().c_str(), folder);
  std::wstring side = std::wstring(folder.c_str()) + L"setup.1";
  test::WriteFile(fs::path(side), body);
  test::TempDir out;
  test::RecordingHooks hooks;
  hooks.folder = out.path.wstring();
  SettingsTrailer own = test::EmptyTrailer();  // the record a side-file pair's program has
  Status s = ExtractionRun(own, hooks);
  DeleteFileW(side.c_str());
  ASSERT_TRUE(s.ok()) << s.text();
  EXPECT_EQ(test::ReadFile(out.path / "A.TXT"), "side");
  EXPECT_EQ(hooks.ends, 1);

  // Marker present and the program file gone: the loader's text with the path.
  SettingsTrailer t = test::EmptyTrailer();
  StoreBodyPlace(t, 0, 0);
  ArchiveSource source;
  EXPECT_STREQ(OpenArchiveSourceAt(t, L"C:\\no-such\\prog.exe", source).text(),
               "LOADER: Could not open the file, C:\\no-such\\prog.exe");
}

// Lossless text into a code page, given explicitly: the round trip finds every loss, also in
// UTF-8 where the system's loss flags are refused.
TEST(Win32Platform, PathToCodePageIsLosslessInEveryCodePage) {
  struct Case {
    const char* label;
    unsigned codePage;
    std::wstring text;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"1252 e acute and euro", 1252, L"\u00E9\u20AC", true, "\xE9\x80"},
      {"1252 has no Cyrillic", 1252, L"\u0416", false, ""},
      {"1252 best fit a macron -> a is a loss", 1252, L"\u0101", false, ""},
      {"932 so (83 5C)", 932, L"\u30BD", true, "\x83\x5C"},
      {"932 has no e acute", 932, L"\u00E9", false, ""},
      {"65001 Cyrillic and e acute", 65001, L"\u0416\u00E9", true, "\xD0\x96\xC3\xA9"},
      {"65001 lone surrogate", 65001, std::wstring(1, wchar_t(0xD800)), false, ""},
      {"ANSI of this prefix (1252)", kAnsiCodePage, L"caf\u00E9", true, "caf\xE9"},
  };
  for (const Case& c : cases) {
    uint8_t out[32];
    size_t n = 99;
    EXPECT_EQ(PathToCodePage(c.codePage, c.text.c_str(), c.text.size(), out, sizeof out, n), c.ok)
        << c.label;
    if (c.ok) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << c.label;
      PathText back;
      ASSERT_TRUE(CodePageToPath(c.codePage, out, n, back)) << c.label;
      EXPECT_EQ(std::wstring(back.c_str()), c.text) << c.label;
    }
  }
  uint8_t one[1];
  size_t n = 0;
  EXPECT_FALSE(PathToCodePage(65001, L"\u0416", 1, one, 1, n)) << "does not fit";
}

// What lumo-pack asks of the platform: full paths ('/' becomes '\') and local file times.
TEST(Win32Platform, FullPathAndModifiedTime) {
  PathText current, full;
  ASSERT_TRUE(CurrentFolder(current));
  AddTrailingBackslash(current);
  ASSERT_TRUE(FullPath(L"sub/a.txt", full));
  EXPECT_EQ(std::wstring(full.c_str()), std::wstring(current.c_str()) + L"sub\\a.txt");
  ASSERT_TRUE(FullPath(L"C:\\x\\..\\y.txt", full));
  EXPECT_STREQ(full.c_str(), L"C:\\y.txt");

  test::TempDir dir;
  fs::path file = dir.path / L"t\u00e9.txt";
  test::WriteFile(file, std::string("x"));
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // 2023-11-14 22:13:20 UTC in 100 ns ticks since 1601.
  const uint64_t ticks = (1700000000ull + 11644473600ull) * 10000000ull;
  FILETIME ft = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
  double days = 0;
  ASSERT_TRUE(ModifiedTime(file.c_str(), days));
  EXPECT_NEAR(days, 1700000000 / 86400.0 + 25569.0, 1.0);
  EXPECT_FALSE(ModifiedTime((dir.path / L"missing").c_str(), days));
}

// The password prompt reads what is typed on the console as characters, handed over as UTF-8
// (console bytes would be in the OEM code page).
TEST(Win32Platform, HiddenLineIsTheTypedTextInUtf8) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  const std::wstring typed = L"p\u00e9\u20ac\u00df!\r";
  std::vector<INPUT_RECORD> keys;
  for (wchar_t c : typed) {
    INPUT_RECORD r = {};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
    r.Event.KeyEvent.uChar.UnicodeChar = c;
    keys.push_back(r);
    r.Event.KeyEvent.bKeyDown = FALSE;
    keys.push_back(r);
  }
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(in, keys.data(), static_cast<DWORD>(keys.size()), &written));
  CloseHandle(in);
  char line[64];
  ASSERT_TRUE(ReadHiddenLine("Password: ", line, sizeof line));
  EXPECT_STREQ(line, "p\xc3\xa9\xe2\x82\xac\xc3\x9f!");
  FreeConsole();
}

}  // namespace
}  // namespace lumo
