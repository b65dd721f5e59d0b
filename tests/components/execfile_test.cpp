// TExecFile: real starts of a small program of ours (exec_helper, copied to a path with
// spaces), documents through an association of the test's Wine prefix, failures, both waits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "components/execfile.h"
#include "tests/support/pump.h"
#include "tests/support/scoped.h"

using lumo::test::PumpUntil;
using lumo::test::ScopedValue;

namespace {

// n counts the terminator, hence n - 1. A failed conversion gives an empty string.
std::string Narrow(const std::wstring& w) {
  char buf[2048];
  int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, buf, sizeof buf, nullptr, nullptr);
  return n > 0 ? std::string(buf, static_cast<size_t>(n - 1)) : std::string();
}
InString In(const std::string& s) {
  InString r;
  r.Assign(s.data(), s.size());
  return r;
}
// Expands short 8.3 names so the temp path and the path a started program reports compare equal.
// On failure the input comes back unchanged.
std::wstring LongPath(const std::wstring& p) {
  wchar_t buf[MAX_PATH];
  DWORD n = GetLongPathNameW(p.c_str(), buf, MAX_PATH);
  return n && n < MAX_PATH ? std::wstring(buf) : p;
}

class ExecFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // One folder per process, and its name holds spaces, so every command line must quote the
    // program.
    dir = LongPath(temp) + L"lumo exec test " + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring helper(self);
    helper = helper.substr(0, helper.find_last_of(L'\\') + 1) + L"exec_helper.exe";
    child = dir + L"child prog.exe";
    ASSERT_TRUE(CopyFileW(helper.c_str(), child.c_str(), FALSE))
        << "exec_helper.exe next to the test";
    // A decoy where an unquoted command line would look first.
    decoy = dir + L"child.exe";
    CopyFileW(helper.c_str(), decoy.c_str(), FALSE);
    log = dir + L"child.log";
    // Set in this process so the started helpers find the log. Each start appends one "start"
    // line.
    SetEnvironmentVariableW(L"LUMO_CHILD_LOG", log.c_str());
    // Each OnFail call raises fails; the lambda gets &fails as its context pointer.
    exec.OnFail = TNotifyEvent([](void* c, TObject*) { ++*static_cast<int*>(c); }, &fails);
  }
  void TearDown() override {
    // Started programs may still be on their way out: retry for a while.
    PumpUntil(
        [&] {
          // A file still open or still running can't be deleted. The lambda returns true only once
          // the folder itself is gone.
          for (const std::wstring& f :
               {child, decoy, log, dir + L"my doc.lumotestdoc", dir + L"x.lumonoassoc"})
            DeleteFileW(f.c_str());
          return RemoveDirectoryW(dir.c_str()) != 0;
        },
        5000);
  }
  // Rereads the whole log on each call and strips CR and LF from each line. A log not yet created
  // gives no lines.
  std::vector<std::wstring> LogLines() {
    std::vector<std::wstring> lines;
    std::FILE* f = _wfopen(log.c_str(), L"rb");
    if (!f) return lines;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
      std::string s(buf);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      wchar_t w[4096];
      int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w, 4096);
      lines.push_back(n > 0 ? std::wstring(w) : std::wstring());
    }
    std::fclose(f);
    return lines;
  }
  // True once the log holds at least n lines, false after ms milliseconds.
  bool WaitForLines(size_t n, DWORD ms = 15000) {
    return PumpUntil([&] { return LogLines().size() >= n; }, ms);
  }
  // "start|command line|image|priority|show" split into its fields.
  static std::vector<std::wstring> Fields(const std::wstring& line) {
    // "start|a|b|5|1" gives five fields: index 1 is the command line, 2 the image path, 4 the show
    // value. A line without a bar gives one field.
    std::vector<std::wstring> out;
    size_t start = 0, bar;
    while ((bar = line.find(L'|', start)) != std::wstring::npos) {
      out.push_back(line.substr(start, bar - start));
      start = bar + 1;
    }
    out.push_back(line.substr(start));
    return out;
  }
  std::wstring RegisterDocType() {
    // The open command quotes both the helper and %1, so a document path with spaces arrives as
    // one argument.
    std::wstring command = L"\"" + child + L"\" \"%1\"";
    HKEY k;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".lumotestdoc", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &k, nullptr),
              0);
    // 26 bytes are the 12 characters of "LumoTest.Doc" plus the terminator, two bytes each.
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"LumoTest.Doc"), 26);
    RegCloseKey(k);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"LumoTest.Doc\\shell\\open\\command", 0, nullptr,
                              0, KEY_WRITE, nullptr, &k, nullptr),
              0);
    // The size is in bytes and includes the terminating zero.
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    // The document's name holds a space too; the file only needs to exist.
    std::wstring doc = dir + L"my doc.lumotestdoc";
    HANDLE f = CreateFileW(doc.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    return doc;
  }

  std::wstring dir, child, decoy, log;
  TExecFile exec{nullptr};
  int fails = 0;
};

TEST_F(ExecFileTest, DefaultsAreThoseAFormReliesOn) {
  TExecFile e(nullptr);
  EXPECT_FALSE(e.Associate());
  EXPECT_FALSE(e.Wait());
  EXPECT_EQ(e.Priority(), pcNormal);
  EXPECT_EQ(e.WaitStyle(), wRegular);
  EXPECT_EQ(e.WindowStyle(), wsNorm);
  EXPECT_EQ(e.CommandLine().size(), 0u);
  EXPECT_EQ(e.ErrorCode(), 0u);
  EXPECT_FALSE(e.Waiting());
  EXPECT_FALSE(e.OnFail);
}

TEST_F(ExecFileTest, StartsTheProgramWhosePathHoldsSpacesQuoted) {
  struct Case {
    const char* arguments;  // after the program in CommandLine
    const char* params;
    std::wstring commandLine;
  };
  // The result is the quoted program, then the rest of CommandLine as written (its leading space
  // included), one space, then the parameters. The third case therefore ends in a space before its
  // empty parameters.
  const Case cases[] = {
      {"", "", L"\"" + child + L"\" "},  // the joining space stays when there are no parameters
      {"", "--exit=3 two", L"\"" + child + L"\" --exit=3 two"},
      {" --exit=4 x y", "", L"\"" + child + L"\" --exit=4 x y "},  // arguments in CommandLine
  };
  // Each start appends one line, so the expected count rises by one per case.
  size_t lines = 0;
  for (const Case& c : cases) {
    exec.SetCommandLine(In(Narrow(child) + c.arguments));
    exec.SetParameters(In(c.params));
    ASSERT_TRUE(exec.Execute()) << c.params;
    EXPECT_EQ(fails, 0);
    EXPECT_NE(exec.ProcessInfo().dwProcessId, 0u);
    EXPECT_EQ(exec.ProcessInfo().hProcess, nullptr) << "closed: nothing uses it afterwards";
    EXPECT_EQ(exec.ProcessInfo().hThread, nullptr);
    EXPECT_EQ(exec.LastCommandLine(), c.commandLine);
    ASSERT_TRUE(WaitForLines(++lines)) << c.params;
    auto f = Fields(LogLines().back());
    EXPECT_EQ(f[1], c.commandLine) << "the command line the program got";
    // The image path tells child prog.exe apart from the decoy child.exe.
    EXPECT_EQ(LongPath(f[2]), child) << "the program itself, not " << Narrow(decoy);
  }
}

TEST_F(ExecFileTest, WithoutWaitItReturnsWhileTheProgramRuns) {
  exec.SetCommandLine(In(Narrow(child)));
  exec.SetParameters(In("--sleep=2500"));
  ASSERT_TRUE(exec.Execute());
  // SYNCHRONIZE is enough to wait on the process, because Execute has already closed its own
  // handles.
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, exec.ProcessInfo().dwProcessId);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
  // Waits for the 2.5 s sleep to end so TearDown can delete the program's file.
  WaitForSingleObject(h, 20000);
  CloseHandle(h);
}

TEST_F(ExecFileTest, PriorityFlagAndWindowStyle) {
  struct Case {
    TPriorityClass priority;
    TWindowStyle style;
    DWORD flag;
    int show;
  };
  const Case cases[] = {
      {pcNormal, wsNorm, NORMAL_PRIORITY_CLASS, SW_SHOWNORMAL},
      {pcIdle, wsMinimize, IDLE_PRIORITY_CLASS, SW_SHOWMINIMIZED},
      {pcHigh, wsMaximize, HIGH_PRIORITY_CLASS, SW_SHOWMAXIMIZED},
      {pcNormal, wsHide, NORMAL_PRIORITY_CLASS, SW_HIDE},
      {pcNormal, wsMinNoActivate, NORMAL_PRIORITY_CLASS, SW_SHOWMINNOACTIVE},
      {pcNormal, wsShowNoActivate, NORMAL_PRIORITY_CLASS, SW_SHOWNA},
  };
  exec.SetCommandLine(In(Narrow(child)));
  size_t lines = 0;
  for (const Case& c : cases) {
    exec.SetPriority(c.priority);
    exec.SetWindowStyle(c.style);
    ASSERT_TRUE(exec.Execute());
    // Wine 8 starts every process at normal priority whatever it is asked, so the priority
    // is checked in the creation flags; the show value is checked in the program itself.
    EXPECT_EQ(exec.CreationFlags(), c.flag);
    ASSERT_TRUE(WaitForLines(++lines));
    auto f = Fields(LogLines().back());
    EXPECT_EQ(f[4], std::to_wstring(c.show)) << "show value of style " << c.style;
  }
  // Only the flag chosen for a realtime start is checked; the result of this Execute isn't
  // asserted.
  exec.SetPriority(pcRealTime);
  exec.SetWait(true);
  exec.SetWaitStyle(wSuspend);
  exec.Execute();
  EXPECT_EQ(exec.CreationFlags(), static_cast<DWORD>(REALTIME_PRIORITY_CLASS));
}

TEST_F(ExecFileTest, CommandLineIsCutTo255Characters) {
  struct Case {
    const char* label;
    size_t length;
    const char* params;
    std::string expected;
  };
  // Each case ends at exactly 255 characters: 250 + space + "abcd" = 255, 254 + space = 255, and
  // 255 leaves no room for the space. No such program exists, so LastCommandLine is read after a
  // failure.
  const std::string a(255, 'a');
  const Case cases[] = {
      {"255 characters: no space, no parameters", 255, "--exit=1", a},
      {"250 characters: the parameters are cut", 250, "abcdefghij", a.substr(0, 250) + " abcd"},
      {"254 characters: the space fits, nothing more", 254, "xyz", a.substr(0, 254) + " "},
  };
  for (const Case& c : cases) {
    fails = 0;
    exec.SetCommandLine(In(a.substr(0, c.length)));
    exec.SetParameters(In(c.params));
    EXPECT_FALSE(exec.Execute()) << c.label;
    EXPECT_EQ(fails, 1) << c.label;
    wchar_t want[300];
    // The narrow expectation is widened with the same ANSI code page the component uses.
    MultiByteToWideChar(CP_ACP, 0, c.expected.c_str(), -1, want, 300);
    EXPECT_EQ(std::wstring(exec.LastCommandLine()), want) << c.label;
  }
}

TEST_F(ExecFileTest, DocumentWithAssociationStartsTheAssociatedProgram) {
  std::wstring doc = RegisterDocType();
  exec.SetAssociate(true);
  exec.SetCommandLine(In(Narrow(doc)));
  exec.SetParameters(In("--exit=0"));
  ASSERT_TRUE(exec.Execute());
  EXPECT_EQ(fails, 0);
  std::wstring assoc = exec.AssociatedProgram();
  EXPECT_EQ(LongPath(assoc), child);
  // The associated program and the document are each quoted, and the parameters follow after one
  // space.
  std::wstring expected = L"\"" + assoc + L"\" \"" + doc + L"\" --exit=0";
  EXPECT_EQ(exec.LastCommandLine(), expected);
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(Fields(LogLines()[0])[1], expected);
}

TEST_F(ExecFileTest, DocumentWithoutAssociateFailsOnce) {
  std::wstring doc = RegisterDocType();
  exec.SetCommandLine(In(Narrow(doc)));
  EXPECT_FALSE(exec.Execute());
  EXPECT_EQ(fails, 1);
  EXPECT_NE(exec.ErrorCode(), 0u);
  EXPECT_TRUE(LogLines().empty());
  // AssociatedProgram is empty after this failure.
  EXPECT_EQ(exec.AssociatedProgram()[0], L'\0');
}

TEST_F(ExecFileTest, DocumentWithoutAnAssociationFailsOnceWithoutASecondStart) {
  // No association is registered for this extension.
  std::wstring doc = dir + L"x.lumonoassoc";
  HANDLE f = CreateFileW(doc.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(f);
  exec.SetAssociate(true);
  exec.SetCommandLine(In(Narrow(doc)));
  EXPECT_FALSE(exec.Execute());
  EXPECT_EQ(fails, 1);
  EXPECT_NE(exec.ErrorCode(), 0u) << "a failure always carries a code";
  EXPECT_EQ(exec.AssociatedProgram()[0], L'\0');
  EXPECT_TRUE(LogLines().empty());
  // A missing program without Associate: the system's code.
  exec.SetAssociate(false);
  exec.SetCommandLine(In(Narrow(dir + L"missing.exe")));
  EXPECT_FALSE(exec.Execute());
  EXPECT_EQ(fails, 2);
  EXPECT_EQ(exec.ErrorCode(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Only the named program starts: a command whose program is missing never falls back to a
// prefix of it ("...\\child" + ".exe" is the decoy), an empty name or a folder starts nothing.
TEST_F(ExecFileTest, AMissingProgramNeverStartsAPrefixOfItsPath) {
  struct Case {
    const char* label;
    std::wstring command;
    bool associate;
  };
  // Each case must call OnFail once with ERROR_FILE_NOT_FOUND, with or without Associate. Neither
  // "child prog2.exe" nor "child other" may start the decoy child.exe.
  const Case cases[] = {
      {"missing program", dir + L"child prog2.exe --x", false},
      {"missing program, with Associate", dir + L"child prog2.exe", true},
      {"the folder alone", dir, true},
      {"no extension, nothing of that name", dir + L"child other", true},
  };
  for (const Case& c : cases) {
    fails = 0;
    exec.SetAssociate(c.associate);
    exec.SetCommandLine(In(Narrow(c.command)));
    EXPECT_FALSE(exec.Execute()) << c.label;
    EXPECT_EQ(fails, 1) << c.label;
    EXPECT_EQ(exec.ErrorCode(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << c.label;
  }
  EXPECT_TRUE(LogLines().empty()) << "nothing was started";
}

// A name without extension is the .exe of that name, as Windows takes it; the folder part
// given as kept is never cut off as a program of its own.
TEST_F(ExecFileTest, ANameWithoutExtensionStartsItsExe) {
  std::wstring noExt = child.substr(0, child.size() - 4);  // "...\\child prog"
  // dir.size() marks the folder part named in the comment above, and that folder itself contains
  // spaces.
  ASSERT_TRUE(exec.Execute((noExt + L" --exit=0").c_str(), dir.size()));
  EXPECT_EQ(fails, 0);
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(LongPath(Fields(LogLines()[0])[2]), child) << "the program itself";
}

// While a pumping wait runs, the caller's timers still fire and see Waiting.
struct Observer {
  // Timer procedures get no context pointer, so this state lives in static members.
  static TExecFile* exec;
  static int ticks;
  static int waitingTicks;
  // Called only when a WM_TIMER message is dispatched, so each tick proves a message loop ran.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ++ticks;
    if (exec->Waiting()) ++waitingTicks;
  }
};
TExecFile* Observer::exec;
int Observer::ticks;
int Observer::waitingTicks;

TEST_F(ExecFileTest, RegularWaitHandlesMessagesUntilTheProgramEnds) {
  exec.SetCommandLine(In(Narrow(child)));
  exec.SetParameters(In("--sleep=800"));
  exec.SetWait(true);
  exec.SetWaitStyle(wRegular);
  Observer::exec = &exec;
  Observer::ticks = Observer::waitingTicks = 0;
  // A thread timer with no window, firing every 30 ms during the child's 800 ms sleep.
  UINT_PTR timer = SetTimer(nullptr, 0, 30, &Observer::Tick);
  ASSERT_TRUE(exec.Execute());
  KillTimer(nullptr, timer);
  EXPECT_GT(Observer::waitingTicks, 0) << "timers ran during the wait and saw Waiting";
  EXPECT_FALSE(exec.Waiting());
  auto lines = LogLines();
  // Two lines, start and done, show that Execute returned only after the child's sleep had ended.
  ASSERT_EQ(lines.size(), 2u) << "the program had ended";
  EXPECT_EQ(lines[1], L"done");
}

TEST_F(ExecFileTest, SuspendWaitBlocksWithoutHandlingMessages) {
  exec.SetCommandLine(In(Narrow(child)));
  exec.SetParameters(In("--sleep=800"));
  exec.SetWait(true);
  exec.SetWaitStyle(wSuspend);
  Observer::exec = &exec;
  Observer::ticks = Observer::waitingTicks = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 30, &Observer::Tick);
  // Polled from a second thread, because this thread is blocked inside Execute. volatile makes
  // each loop pass reread stop and sawWaiting.
  struct Watch {
    TExecFile* exec;
    volatile bool stop = false;
    volatile bool sawWaiting = false;
  } watch{&exec};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* w = static_cast<Watch*>(p);
        while (!w->stop) {
          if (w->exec->Waiting()) w->sawWaiting = true;
          Sleep(5);
        }
        return 0;
      },
      &watch, 0, nullptr);
  ASSERT_TRUE(exec.Execute());
  EXPECT_EQ(Observer::ticks, 0) << "no message was handled during the wait";
  EXPECT_FALSE(exec.Waiting());
  watch.stop = true;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(watch.sawWaiting);
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], L"done");
}

TEST_F(ExecFileTest, QuitRequestDuringRegularWaitEndsTheCallerWithItsCode) {
  // exec_helper --quit-wait starts the program with a pumping wait after posting quit(42).
  std::wstring cmd = L"\"" + child + L"\" \"--quit-wait=" + child + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<wchar_t> buf(cmd.begin(), cmd.end());
  buf.push_back(0);
  ASSERT_TRUE(
      CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Exit code 42 means the quit request ended the helper inside the pumping wait. "execute
  // returned" must never be logged, and the grandchild started with --sleep=1500 must not yet have
  // logged done.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(code, 42u);
  auto lines = LogLines();
  for (const auto& l : lines) EXPECT_NE(l, L"execute returned");
  EXPECT_TRUE(lines.empty() || lines.back() != L"done") << "the started program is still running";
  // The grandchild still logs done later, so the waiting program's exit did not end it.
  ASSERT_TRUE(PumpUntil(
      [&] {
        auto l = LogLines();
        return !l.empty() && l.back() == L"done";
      },
      20000))
      << "and ends on its own";
}

// The elevation road: a start that needs elevation goes through the shell's "runas".
struct ShellSpy {
  static int calls;
  static std::wstring verb, file, params;
  static BOOL ok;
  // Records verb, file and parameters and returns no process handle. When ok is FALSE it fails
  // with ERROR_CANCELLED, as a declined prompt would.
  static BOOL WINAPI Start(SHELLEXECUTEINFOW* sei) {
    ++calls;
    verb = sei->lpVerb ? sei->lpVerb : L"";
    file = sei->lpFile ? sei->lpFile : L"";
    params = sei->lpParameters ? sei->lpParameters : L"";
    sei->hProcess = nullptr;
    if (!ok) SetLastError(ERROR_CANCELLED);
    return ok;
  }
  static BOOL WINAPI NeedsElevation(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                                    BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                    LPPROCESS_INFORMATION) {
    // Every process start fails as needing elevation, which sends Execute down the shell path.
    SetLastError(740);  // ERROR_ELEVATION_REQUIRED
    return FALSE;
  }
};
int ShellSpy::calls;
std::wstring ShellSpy::verb, ShellSpy::file, ShellSpy::params;
BOOL ShellSpy::ok;

TEST_F(ExecFileTest, AProgramThatNeedsElevationIsStartedThroughTheShell) {
  // Both hooks are replaced for the life of these ScopedValue objects.
  ScopedValue start(execfile_detail::createProcess, &ShellSpy::NeedsElevation);
  ScopedValue shell(execfile_detail::shellStart, &ShellSpy::Start);
  ShellSpy::calls = 0;
  ShellSpy::ok = TRUE;
  exec.SetCommandLine(In(Narrow(child) + " --a"));
  exec.SetParameters(In("--exit=5"));
  EXPECT_TRUE(exec.Execute());
  EXPECT_EQ(ShellSpy::calls, 1);
  EXPECT_EQ(ShellSpy::verb, L"runas");
  EXPECT_EQ(ShellSpy::file, child);
  // The arguments from CommandLine and the parameters reach the shell joined by one space, without
  // the program.
  EXPECT_EQ(ShellSpy::params, L"--a --exit=5");
  EXPECT_EQ(fails, 0);
  // The shell gets the very program the command names, also for a name without extension.
  ShellSpy::calls = 0;
  // The name without ".exe" must still reach the shell as child prog.exe.
  EXPECT_TRUE(exec.Execute((child.substr(0, child.size() - 4) + L" --b").c_str(), dir.size()));
  EXPECT_EQ(ShellSpy::calls, 1);
  EXPECT_EQ(ShellSpy::file, child);
  EXPECT_EQ(ShellSpy::params, L"--b --exit=5");
  ShellSpy::ok = FALSE;  // the user says no
  EXPECT_FALSE(exec.Execute());
  // A declined start counts as one failure and keeps the shell's error code.
  EXPECT_EQ(fails, 1);
  EXPECT_EQ(exec.ErrorCode(), static_cast<DWORD>(ERROR_CANCELLED));
}

}  // namespace
