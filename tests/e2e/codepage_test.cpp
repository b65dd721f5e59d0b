// The real lumo.exe with folders beyond the ANSI code page and programs planted where a careless
// command line would find them.
#include "lumo_fixture.h"

using namespace lumo::e2e;

namespace {

// Sets environment variables of this process (and so of the programs it starts) for a scope.
class ScopedEnvironment {
 public:
  void Set(const wchar_t* name, const std::wstring& value) {
    wchar_t old[4096];
    DWORD n = GetEnvironmentVariableW(name, old, 4096);
    saved_.push_back({name, n > 0 && n < 4096 ? std::optional<std::wstring>(old) : std::nullopt});
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// ---- Planted programs -------------------------------------------------------------------

using Planted = LumoTest;

// The destination "<dir>\lumo e2e" and a decoy "<dir>\lumo.exe": a command line that Windows
// may cut at the space would start the decoy. Whatever the command, only the program the
// archive names may start, and when it is not there the launcher's error box shows.
TEST_F(Planted, OnlyTheNamedProgramEverStarts) {
  struct Case {
    const char* label;
    std::string command;
    const wchar_t* started;  // the log of the program that must start, or null: the error box
  };
  const Case cases[] = {
      {"empty command, option ticked", "", nullptr},
      {"a file that is not there", "missing.exe", nullptr},
      {"a name without extension, nothing of that name", "notthere", nullptr},
      {"a name without extension for setup.exe", "setup", L"setup.log"},
  };
  auto recorder = ReadBytes(BuiltProgram(L"e2e-recorder.exe"));
  ASSERT_TRUE(recorder);
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir = TestFolder(L"case" + std::to_wstring(i++));
    std::wstring decoy = CopyRecorder(dir + L"\\lumo.exe");
    std::wstring dest = dir + L"\\lumo e2e";
    ArchiveSpec spec;
    spec.title = "Planted";
    spec.destFolder = Narrow(dest);
    spec.files = {{"C:\\build\\setup.exe", *recorder}, {"C:\\build\\readme.txt", "hello"}};
    spec.runCommand = c.command;
    ASSERT_NO_FATAL_FAILURE(Start(spec));
    ASSERT_TRUE(Checked(cexec));
    Press(L"&Extract");
    if (c.started) {
      ExpectEnd(0);
      auto log = WaitLog(dest + L"\\" + c.started);
      ASSERT_TRUE(log) << "the named program did not start";
      EXPECT_NE(log->find("cmd: \"" + Narrow(dest) + "\\" + c.command + "\""), std::string::npos)
          << *log;
    } else {
      Watch();
      Dialog box = ExpectBox(L"Erreur", L"Error executing the file !");
      Answer(box, L"OK");
      ExpectEnd(0);
    }
    ExpectFile(dest + L"\\readme.txt", "hello");
    EXPECT_FALSE(IsFile(dir + L"\\lumo.log")) << "the decoy " << Narrow(decoy) << " started";
  }
}

// ---- Folders outside the ANSI code page ---------------------------------------------------

using WideFolder = LumoTest;

ArchiveSpec RunsTool(const std::string& dest) {
  auto recorder = ReadBytes(BuiltProgram(L"e2e-recorder.exe"));
  EXPECT_TRUE(recorder);
  ArchiveSpec spec;
  spec.title = "Wide folder";
  spec.destFolder = dest;
  spec.files = {{"C:\\build\\tool.exe", recorder.value_or("")}, {"C:\\build\\a.txt", "a"}};
  spec.runCommand = "tool.exe";
  return spec;
}

// A destination typed by the user that Windows-1252 cannot spell: the files come out there and
// the run-after program starts from there.
TEST_F(WideFolder, TypedFolderRunsTheProgram) {
  std::wstring dest = dir + L"\\\u041F\u0430\u043F\u043A\u0430";  // Папка
  ASSERT_NO_FATAL_FAILURE(Start(RunsTool("")));
  SetText(rep, dest);
  ASSERT_EQ(Text(rep), dest);
  Press(L"&Extract");
  ExpectEnd(0);
  ExpectFile(dest + L"\\a.txt", "a");
  auto log = WaitLog(dest + L"\\tool.log");
  ASSERT_TRUE(log) << "the run-after program did not start";
  EXPECT_NE(log->find("cmd: " + Narrow(dest) + "\\tool.exe"), std::string::npos) << *log;
}

// "TEMP" under a user profile whose name Windows-1252 cannot spell.
TEST_F(WideFolder, TempFolderOfAProfileOutsideTheCodePage) {
  std::wstring temp = dir + L"\\\u0418\u0432\u0430\u043D";  // Иван
  ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
  ScopedEnvironment env;
  env.Set(L"TMP", temp);
  env.Set(L"TEMP", temp);
  ASSERT_NO_FATAL_FAILURE(Start(RunsTool("TEMP")));
  EXPECT_EQ(Text(rep), temp + L"\\");
  Press(L"&Extract");
  ExpectEnd(0);
  ExpectFile(temp + L"\\a.txt", "a");
  auto log = WaitLog(temp + L"\\tool.log");
  ASSERT_TRUE(log) << "the run-after program did not start";
  EXPECT_NE(log->find("cmd: " + Narrow(temp) + "\\tool.exe"), std::string::npos) << *log;
}

// ---- Web address ---------------------------------------------------------------------------

// The prefix's browser (http and https) is set to a recorder for each test, restored after it.
class WebButton : public BrowserTest {};

// A host name without scheme opens as http; a program path or file: never reaches the shell.
TEST_F(WebButton, HostNameOpensAsHttpOtherTextsAreRefused) {
  struct Case {
    const char* address;
    const char* opened;  // what the browser gets, or null: the error box
  };
  const Case cases[] = {
      {"www.example.org", "http://www.example.org"},
      {"C:\\windows\\notepad.exe", nullptr},
      {"file:C:/windows/win.ini", nullptr},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    dir = TestFolder(L"case" + std::to_wstring(i++));
    std::wstring browser = CopyRecorder(dir + L"\\browser.exe");
    for (auto* k : kKeys) ASSERT_TRUE(SetClassesValue(k, L"\"" + browser + L"\" \"%1\""));
    ArchiveSpec spec = ThreeFiles();
    spec.webAddress = c.address;
    ASSERT_NO_FATAL_FAILURE(Start(spec));
    Press(L"&WEB");
    if (c.opened) {
      auto log = WaitLog(dir + L"\\browser.log");
      ASSERT_TRUE(log) << "no browser started: " << Why();
      EXPECT_NE(log->find(c.opened), std::string::npos) << *log;
      EXPECT_TRUE(Dialogs(p->id()).empty()) << Why();
    } else {
      Dialog box = ExpectBox(L"Erreur", L"Cannot execute the WEB explorer !");
      Answer(box, L"OK");
      EXPECT_FALSE(IsFile(dir + L"\\browser.log")) << "the shell was given " << c.address;
    }
    CloseByCaptionButton(main);
    ExpectEnd(0);
  }
}

}  // namespace
