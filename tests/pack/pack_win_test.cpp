// lumo-pack's Windows build: stored paths hold the name under a neutral root, never the folders
// it was given, and what it writes extracts again through the engine.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>

#include "archive_fixture.h"
#include "tools/lumo-pack/pack.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(PackWin, CreateStoresNamesUnderANeutralRootAndExtracts) {
  test::TempDir dir;
  test::WriteFile(dir.path / "stub.bin", std::string(700, 'S'));
  test::WriteFile(dir.path / "one.txt", std::string("first"));
  test::WriteFile(dir.path / "two.bin", std::string(9000, 't'));
  // The current directory is saved so it can be restored after the relative-path calls below.
  wchar_t before[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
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
  // The archive is built from names relative to the temp folder, yet the stored path is only the
  // name under "C:\".
  EXPECT_EQ(std::string(stored.data(), stored.data() + stored.size()), "C:\\one.txt");
  // The source is closed before Extract opens the same out.exe.
  a.source.Close();

  pack::ExtractOptions x;
  x.archive = "out.exe";
  x.outDir = "dest";
  std::ostringstream out, err;
  // Any error text is streamed into the assertion message.
  EXPECT_EQ(pack::Extract(x, out, err), 0) << err.str();
  SetCurrentDirectoryW(before);
  EXPECT_EQ(test::ReadFile(dir.path / "dest" / "one.txt"), "first");
  EXPECT_EQ(test::ReadFile(dir.path / "dest" / "two.bin"), std::string(9000, 't'));
}

// "setup.1" goes beside the program, whichever separator the output path uses.
TEST(PackWin, SideFileBesideTheProgram) {
  test::TempDir dir;
  test::WriteFile(dir.path / "stub.bin", std::string(700, 'S'));
  test::WriteFile(dir.path / "one.txt", std::string("first"));
  for (const char* out : {"fwd/prog.exe", "back\\prog.exe"}) {
    // Takes the folder from the first four characters: "fwd/prog.exe" gives "fwd", and
    // "back\\prog.exe" gives "back".
    const std::string folder = std::string(out).substr(0, 4) == "fwd/" ? "fwd" : "back";
    std::filesystem::create_directory(dir.path / folder);
    pack::CreateOptions c;
    c.out = (dir.path / out).string();
    c.stub = (dir.path / "stub.bin").string();
    c.files = {(dir.path / "one.txt").string()};
    c.sideFile = true;
    pack::CreateArchive(c);
    EXPECT_TRUE(fs::is_regular_file(dir.path / folder / "setup.1")) << out;
    // The program's size must also be a multiple of 8 when a side file is written.
    EXPECT_EQ(fs::file_size(dir.path / folder / "prog.exe") % 8, 0u) << out;
  }
}

// A file deep in folders, given with '\' or '/': its name alone under the root; two files of one
// name are refused.
TEST(PackWin, DeepFolderKeepsTheNameAndDuplicatesAreRefused) {
  test::TempDir dir;
  // The file sits under two 50-character folders and an "f" folder. Only its base name may reach
  // the archive.
  const fs::path deep = dir.path / std::string(50, 'd') / std::string(50, 'e') / "f";
  fs::create_directories(deep);
  test::WriteFile(dir.path / "stub.bin", std::string(700, 'S'));
  test::WriteFile(deep / "deep-name.txt", std::string("deep"));
  // This top-level file shares the deep file's name but not its content. It is used below as the
  // case-folded duplicate.
  test::WriteFile(dir.path / "deep-name.txt", std::string("top"));
  pack::CreateOptions c;
  c.out = (dir.path / "out.exe").string();
  c.stub = (dir.path / "stub.bin").string();
  // The same file is given once with native separators and once with '/'. Both must store
  // "C:\deep-name.txt".
  for (const std::string& given :
       {(deep / "deep-name.txt").string(), (deep / "deep-name.txt").generic_string()}) {
    c.files = {given};
    // Each pass overwrites out.exe. The archive is closed at the end of the pass, before the next
    // CreateArchive.
    pack::CreateArchive(c);
    pack::OpenArchive a;
    pack::Open(c.out, a);
    ShortText stored = a.table->entries[0].StoredPath();
    EXPECT_EQ(std::string(stored.data(), stored.data() + stored.size()), "C:\\deep-name.txt")
        << given;
    a.source.Close();
  }

  c.out = (dir.path / "dup.exe").string();
  // c.files still holds the deep file from the last pass. The upper-case name adds a second file
  // whose base name differs only by case.
  c.files.push_back((dir.path / "DEEP-NAME.TXT").string());
  try {
    pack::CreateArchive(c);
    // Reached only if CreateArchive returned without throwing.
    ADD_FAILURE() << "two files of one name accepted";
  } catch (const pack::PackError& e) {
    EXPECT_EQ(e.exitCode, 2);
    EXPECT_NE(std::string(e.what()).find("the same name"), std::string::npos) << e.what();
  }
  // The refusal must come before dup.exe is created.
  EXPECT_FALSE(fs::exists(dir.path / "dup.exe"));
}

// Printed names and texts are in the ANSI code page, as the console of a Windows program reads
// them; what is no text of the archive's code page, and control characters, come out escaped.
TEST(PackWin, PrintsInTheAnsiCodePageAndEscapesTheRest) {
  test::TempDir dir;
  const std::string plain = "C:\\caf\xE9.txt", bad = "C:\\bad\x81\x9b\x1b.txt";
  for (const auto& [name, cp] :
       {std::pair{plain, pack::Codepage::Cp1252}, std::pair{bad, pack::Codepage::Raw}}) {
    test::Body body = test::MakeBody({{name, "x"}});
    SettingsTrailer t = test::EmptyTrailer();
    StoreNoneMarker(t, TrailerField::Password);
    // The name is also stored as the title, so both List's entry lines and Info's "Title:" line
    // can be checked.
    StorePlainField(t, TrailerField::Title, ShortText(name.data(), name.size()));
    const std::string exe = (dir.path / "a.exe").string();
    test::WriteFile(exe, test::MakeProgram(test::Bytes(700, 'S'), body.bytes, t));
    std::ostringstream out;
    // List and Info write into the same stream, so each expected line may come from either.
    EXPECT_EQ(pack::List(exe, cp, out), 0);
    EXPECT_EQ(pack::Info(exe, cp, out), 0);
    const std::string shown = out.str();
    if (cp == pack::Codepage::Raw) {
      EXPECT_NE(shown.find("  C:\\bad\\x81\\x9b\\x1b.txt\n"), std::string::npos) << shown;
      EXPECT_NE(shown.find("Title: C:\\bad\\x81\\x9b\\x1b.txt\n"), std::string::npos) << shown;
      // Each of the bad bytes 81, 9b and 1b must appear as a four-character "\x" escape, and no
      // raw 0x1b byte may remain.
      EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
      continue;
    }
    char ansi[64];
    // Converts the expected name into the machine's active ANSI code page, so the test holds
    // whichever code page is set. A length of -1 includes the terminator.
    WideCharToMultiByte(CP_ACP, 0, L"C:\\caf\u00e9.txt", -1, ansi, sizeof ansi, nullptr, nullptr);
    EXPECT_NE(shown.find(std::string("  ") + ansi + "\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(std::string("Title: ") + ansi + "\n"), std::string::npos) << shown;
  }
}

// A failed extraction prints its cause beside the fixed text: a target another program holds
// without sharing, and a name Windows refuses, each with the system's error.
TEST(PackWin, ExtractFailuresSayWhy) {
  test::TempDir dir;
  struct Case {
    const char* label;
    const char* stored;
    DWORD code;
  } cases[] = {
      {"a target held open", "C:\\in\\held.txt", ERROR_SHARING_VIOLATION},
      {"a name Windows refuses", "C:\\in\\what?.txt", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    const fs::path program = dir.path / "a.exe", dest = dir.path / "dest";
    test::Body body = test::MakeBody({{c.stored, "new"}});
    SettingsTrailer trailer = test::EmptyTrailer();
    StoreNoneMarker(trailer, TrailerField::Password);
    test::WriteFile(program, test::MakeProgram(test::PeStub(false), body.bytes, trailer));
    fs::create_directories(dest);
    test::WriteFile(dest / "held.txt", std::string("old"));
    // Share mode 0 opens the file with no sharing, which gives the first case its sharing
    // violation. The handle is closed after Extract returns.
    HANDLE held = CreateFileW((dest / "held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.label;
    pack::ExtractOptions x;
    x.archive = program.string();
    x.outDir = dest.string();
    std::ostringstream out, err;
    EXPECT_EQ(pack::Extract(x, out, err), 1) << c.label;
    CloseHandle(held);
    // Dropping the six characters of "C:\in\" leaves "held.txt" or "what?.txt". The error names
    // the target as dest plus that base name.
    const std::string name = std::string(c.stored).substr(6);
    const std::string head =
        "lumo-pack: extraction failed: Internal error\nlumo-pack: cause: " + dest.string() + "\\" +
        name + ": ";
    // With the well-known Win32 values, the error must end in " (system error 32)\n" or " (system
    // error 123)\n".
    const std::string code = " (system error " + std::to_string(c.code) + ")\n";
    // A position of 0 from rfind(head, 0) means err starts with head.
    EXPECT_EQ(err.str().rfind(head, 0), 0u) << c.label << "\n" << err.str();
    // The min keeps substr in range when err is shorter than the expected ending.
    EXPECT_EQ(err.str().substr(err.str().size() - std::min(err.str().size(), code.size())), code)
        << c.label << "\n"
        << err.str();
    EXPECT_EQ(test::ReadFile(dest / "held.txt"), "old") << c.label;
    // Clearing dest lets the next case recreate held.txt from scratch.
    fs::remove_all(dest);
  }
}

// lumo-pack.exe without --stub uses the lumo.exe beside it.
TEST(PackWin, StubBesideLumoPackExe) {
  test::TempDir dir;
  // The built tool is copied into the temp folder so the fake lumo.exe written beside it is the
  // one it finds.
  fs::copy_file(LUMO_PACK_EXE, dir.path / "lumo-pack.exe");
  test::WriteFile(dir.path / "lumo.exe", std::string(700, 'S'));
  test::WriteFile(dir.path / "one.txt", std::string("first"));
  // Every path is quoted in case the temp folder's path contains spaces.
  std::wstring command = L"\"" + (dir.path / "lumo-pack.exe").wstring() + L"\" create \"" +
                         (dir.path / "out.exe").wstring() + L"\" \"" +
                         (dir.path / "one.txt").wstring() + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessW needs a writable command line, which command.data() provides. The child runs
  // with the temp folder as its working directory.
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             dir.path.c_str(), &si, &pi));
  // Waits at most 120000 ms, two minutes.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
  // Starting at 1 means the check below fails if GetExitCodeProcess does not set the code.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
  // The output starts with lumo.exe's 700 'S' bytes, which shows that file was used as the stub.
  EXPECT_EQ(test::ReadFile(dir.path / "out.exe").substr(0, 700), std::string(700, 'S'));
}

}  // namespace
}  // namespace lumo
