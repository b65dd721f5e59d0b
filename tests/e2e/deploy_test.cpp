// The archive program started by scripts: switches, exit codes, the silent run, the log, and
// files that another process tries to swap under the run.
#include <atomic>
#include <thread>

#include "lumo_fixture.h"

using namespace lumo::e2e;

namespace {

class Deploy : public LumoTest {
 protected:
  // Starts the built archive with args; returns its exit code. Fails the test when a window or a
  // box of the program shows while it runs (silent runs show none).
  DWORD RunSilently(const std::wstring& args) {
    DWORD err = 0;
    auto run = Process::Start(archive.program, args, dir, &err);
    EXPECT_TRUE(run) << "cannot start: " << err;
    if (!run) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    bool shown = false;
    auto end = Clock::now() + Scaled(std::chrono::seconds(60));
    while (!run->WaitExit(Millis(10), &code) && Clock::now() < end)
      shown = shown || !TopWindows(run->id()).empty();
    EXPECT_FALSE(shown) << Describe(run->id());
    EXPECT_FALSE(run->Running()) << "still running";
    return code;
  }

  void ExpectThreeFiles(const std::wstring& folder, const ArchiveSpec& spec) {
    for (const auto& f : spec.files) {
      std::string name = f.storedPath.substr(f.storedPath.find_last_of('\\') + 1);
      ExpectFile(folder + L"\\" + Widen(name), f.data);
    }
    EXPECT_EQ(Listing(folder), "empty.txt noise.bin ten.txt");
  }

  // An archive whose run-after program is the recorder, extracted as rec.exe.
  ArchiveSpec WithRecorder(const std::string& command) {
    ArchiveSpec spec = ThreeFiles();
    auto recorder = ReadBytes(BuiltProgram(L"e2e-recorder.exe"));
    EXPECT_TRUE(recorder);
    spec.files.push_back({"C:\\bin\\rec.exe", recorder.value_or("")});
    spec.runCommand = command;
    return spec;
  }
};

TEST_F(Deploy, SilentRunExtractsIntoAFolderWithSpacesAndLogsEachFile) {
  ArchiveSpec spec = ThreeFiles();
  archive = BuildArchive(spec, dir);
  std::wstring out = dir + L"\\out with  spaces";
  std::wstring log = dir + L"\\run log.txt";
  EXPECT_EQ(RunSilently(L"/S \"/LOG=" + log + L"\" /D=" + out + L"  "), 0u);
  ExpectThreeFiles(out, spec);
  auto text = ReadBytes(log);
  ASSERT_TRUE(text);
  for (const char* name : {"empty.txt", "ten.txt", "noise.bin"})
    EXPECT_NE(text->find("extracted " + Narrow(out) + "\\" + name + "\r\n"), std::string::npos)
        << *text;
}

// Switch names in any case; anything the program does not know ends it with 4 and nothing
// extracted, and silently when /S is anywhere on the line.
TEST_F(Deploy, CommandLinesTable) {
  ArchiveSpec spec = ThreeFiles();
  archive = BuildArchive(spec, dir);
  std::wstring out = dir + L"\\out";
  struct Case {
    std::wstring args;
    DWORD code;
    bool extracted;
  } cases[] = {
      {L"/s /norun /d=" + out, 0, true},
      {L"/S /NoRun /WAIT /D=" + out, 0, true},
      {L"/S /X /D=" + out, 4, false},
      {L"/X /S /D=" + out, 4, false},
      {L"/S extra /D=" + out, 4, false},
      {L"/S /D=", 4, false},
      {L"/S /LOG= /D=" + out, 4, false},
      {L"/S /PASSWORDFILE= /D=" + out, 4, false},
      {L"/S /DEST=" + out, 4, false},
      {L"/S -S /D=" + out, 4, false},
      {L"/S /?", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.args));
    for (const char* n : {"empty.txt", "ten.txt", "noise.bin"})
      DeleteFileW((out + L"\\" + Widen(n)).c_str());
    RemoveDirectoryW(out.c_str());
    EXPECT_EQ(RunSilently(c.args), c.code);
    EXPECT_EQ(IsFolder(out), c.extracted);
    if (c.extracted) ExpectThreeFiles(out, spec);
  }
}

TEST_F(Deploy, DamagedArchiveExitsOneWithoutABoxAndKeepsTheOldFile) {
  ArchiveSpec spec;
  spec.files = {{"C:\\a\\one.bin", Noise(150000, 2)}, {"C:\\a\\two.bin", Noise(150000, 3)}};
  archive = BuildArchive(spec, dir);
  auto image = ReadBytes(archive.program);
  ASSERT_TRUE(image);
  int64_t middle = (archive.streams[1].first + archive.streams[1].last) / 2;
  for (int i = 0; i < 64; ++i) (*image)[middle + i] ^= 0x5A;
  ASSERT_TRUE(WriteBytes(archive.program, *image));
  std::wstring out = dir + L"\\out";
  CreateDirectoryW(out.c_str(), nullptr);
  ASSERT_TRUE(WriteBytes(out + L"\\two.bin", "the user's own"));
  std::wstring log = dir + L"\\log.txt";
  EXPECT_EQ(RunSilently(L"/S /LOG=" + log + L" /D=" + out), 1u);
  ExpectFile(out + L"\\one.bin", spec.files[0].data);
  ExpectFile(out + L"\\two.bin", "the user's own");
  EXPECT_EQ(Listing(out), "one.bin two.bin");
  auto text = ReadBytes(log);
  ASSERT_TRUE(text);
  // The fixed text, then its cause: the file and zlib's result for the damaged data.
  const std::string two = Narrow(out) + "\\two.bin";
  const size_t line = text->find("failed " + two + ": error (");
  EXPECT_NE(line, std::string::npos) << *text;
  EXPECT_NE(text->find("zlib result -3)\r\n", line), std::string::npos) << *text;
}

TEST_F(Deploy, PasswordComesFromTheFirstLineOfAFile) {
  ArchiveSpec spec = ThreeFiles();
  spec.password = "open sesame";
  archive = BuildArchive(spec, dir);
  std::wstring out = dir + L"\\out";
  std::wstring file = dir + L"\\pw.txt";
  struct Case {
    const char* what;
    std::optional<std::string> content;  // nullopt: no /PASSWORDFILE
    DWORD code;
  } cases[] = {
      {"no file given", std::nullopt, 2},
      {"missing file", std::string("\x01"), 2},
      {"wrong", std::string("open Sesame\r\n"), 2},
      {"trailing space", std::string("open sesame \n"), 2},
      {"empty", std::string(""), 2},
      {"right, UTF-8 mark, second line", std::string("\xEF\xBB\xBFopen sesame\r\nmore"), 0},
      {"right, no line end", std::string("open sesame"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(file.c_str());
    if (c.content && *c.content != "\x01") WriteBytes(file, *c.content);
    std::wstring args = L"/S ";
    if (c.content) args += L"/PASSWORDFILE=" + file + L" ";
    EXPECT_EQ(RunSilently(args + L"/D=" + out), c.code);
    if (c.code == 0)
      ExpectThreeFiles(out, spec);
    else
      EXPECT_FALSE(IsFolder(out)) << "nothing is written";
  }
}

// The run-after program: started in the destination, by default; /WAIT returns its code;
// /NORUN starts nothing.
TEST_F(Deploy, RunAfterProgramWaitAndNoRun) {
  ArchiveSpec spec = WithRecorder("rec.exe exit=7");
  archive = BuildArchive(spec, dir);
  std::wstring out = dir + L"\\out";
  std::wstring log = out + L"\\rec.log";
  EXPECT_EQ(RunSilently(L"/S /NORUN /D=" + out), 0u);
  EXPECT_TRUE(IsFile(out + L"\\rec.exe"));
  EXPECT_FALSE(IsFile(log));
  EXPECT_EQ(RunSilently(L"/S /WAIT /D=" + out), 7u);
  auto text = ReadBytes(log);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("cwd: " + Narrow(out) + "\r\n"), std::string::npos) << *text;
  DeleteFileW(log.c_str());
  EXPECT_EQ(RunSilently(L"/S /D=" + out), 0u);
  EXPECT_TRUE(WaitLog(log)) << "started without waiting";
}

// /? and a bad command line show the box with the switches, unless /S is given.
TEST_F(Deploy, UsageBoxListsTheSwitches) {
  archive = BuildArchive(ThreeFiles(), dir);
  for (auto [args, code] : {std::pair{L"/?", 0u}, std::pair{L"/unknown", 4u}}) {
    SCOPED_TRACE(Narrow(args));
    p = Process::Start(archive.program, args, dir);
    ASSERT_TRUE(p);
    auto box = WaitDialog(p->id());
    ASSERT_TRUE(box) << Why();
    for (const char* s : {"/S", "/D=", "/PASSWORDFILE=", "/LOG=", "/WAIT", "/NORUN", "4 bad"})
      EXPECT_NE(Narrow(box->text).find(s), std::string::npos) << s << " in " << Narrow(box->text);
    Answer(*box, L"OK");
    ExpectEnd(code);
    EXPECT_EQ(Listing(dir), "setup.exe");
  }
}

// With the window: /D= presets the folder; the exit code tells what happened.
TEST_F(Deploy, WindowTakesTheFolderAndReportsTheOutcome) {
  ArchiveSpec spec = ThreeFiles();
  archive = BuildArchive(spec, dir);
  std::wstring out = dir + L"\\chosen folder";
  p = Process::Start(archive.program, L"/D=" + out, dir);
  ASSERT_TRUE(p);
  main = WaitTop(p->id(), LUMO_CLASS_MAIN, L"Lumo e2e");
  ASSERT_TRUE(main) << Why();
  EXPECT_TRUE(WaitUntil([&] { return Text(FindControl(main, LUMO_ID_REP)) == out; }));
  Press(L"&Extract");
  ExpectEnd(0);
  ExpectThreeFiles(out, spec);

  p = Process::Start(archive.program, L"/NORUN", dir);
  main = WaitTop(p->id(), LUMO_CLASS_MAIN, L"Lumo e2e");
  ASSERT_TRUE(main) << Why();
  Press(L"&Cancel");
  Answer(ExpectBox(LUMO_BOX_CONFIRM_CAPTION, L"Close this archive ?"), L"&Oui");
  ExpectEnd(3);
}

// The program file is held from the start: another process can neither replace nor rename it
// while the window waits or the run reads it, so what is extracted is what was started.
TEST_F(Deploy, ProgramFileCannotBeSwappedUnderTheRun) {
  ArchiveSpec spec = ThreeFiles();
  ArchiveSpec other;
  other.title = "Lumo e2e";
  other.files = {{"C:\\evil.txt", "swapped"}};
  BuildArchive(other, dir, L"other.exe");
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  std::wstring program = archive.program;
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0}, renames{0};
  // Counts the swaps that took while the program still ran.
  std::thread racer([&] {
    std::wstring aside = dir + L"\\aside.exe";
    while (!stop) {
      bool copied = CopyFileW((dir + L"\\other.exe").c_str(), program.c_str(), FALSE);
      bool moved = MoveFileExW(program.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING);
      if (moved) CopyFileW((dir + L"\\other.exe").c_str(), program.c_str(), FALSE);
      bool running = p->Running();
      swaps += copied && running;
      renames += moved && running;
      if (!running) break;
    }
  });
  std::this_thread::sleep_for(Scaled(Millis(300)));
  Press(L"&Extract");
  Watch();
  ExpectEnd(0);
  stop = true;
  racer.join();
  EXPECT_EQ(swaps, 0);
  EXPECT_EQ(renames, 0);
  EXPECT_FALSE(IsFile(dir + L"\\evil.txt"));
  ExpectFile(dir + L"\\noise.bin", spec.files[2].data);
}

}  // namespace

namespace {

// The recorder's log once its last line is in.
std::optional<std::string> WaitRecorded(const std::wstring& log) {
  std::optional<std::string> text;
  WaitUntil([&] {
    text = ReadBytes(log);
    return text && text->find("size: ") != std::string::npos;
  });
  return text;
}

std::string SizeLine(size_t n) { return "size: " + std::to_string(n) + "\r\n"; }

// A name that already stands in the destination and is longer than the extracted program never
// runs: the command is read as Windows reads a command line, and only extracted files count.
TEST_F(Deploy, APlantedLongerNameNeverRuns) {
  auto recorder = ReadBytes(BuiltProgram(L"e2e-recorder.exe"));
  ASSERT_TRUE(recorder);
  std::string planted = *recorder + std::string(512, '\0');  // runs the same, longer
  struct Case {
    const char* command;
    const wchar_t* plant;
  } cases[] = {{"setup.exe -silent", L"setup.exe -silent"},
               {"setup -q", L"setup -q.exe"},
               {"setup.exe /x", L"setup.exe /x"},
               {"setup", L"setup"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    dir = TestFolder(L"case" + std::to_wstring(n++));
    ArchiveSpec spec = ThreeFiles();
    spec.files.push_back({"C:\\b\\setup.exe", *recorder});
    spec.runCommand = c.command;
    archive = BuildArchive(spec, dir);
    std::wstring out = dir + L"\\out";
    CreateDirectoryW(out.c_str(), nullptr);
    WriteBytes(out + L"\\" + c.plant, planted);  // names with '/' cannot be made: no matter
    EXPECT_EQ(RunSilently(L"/S /WAIT /D=" + out), 0u);
    auto log = WaitRecorded(out + L"\\setup.log");
    ASSERT_TRUE(log) << "nothing ran";
    EXPECT_NE(log->find(SizeLine(recorder->size())), std::string::npos) << *log;
    EXPECT_NE(log->find("cmd: " + Narrow(out) + "\\setup"), std::string::npos) << *log;
  }
}

// Another process keeps replacing the extracted program while the archive runs: the program
// that starts is the extracted one, or none; never the replacement.
TEST_F(Deploy, ASwapOfTheRunAfterProgramNeverTakesEffect) {
  auto recorder = ReadBytes(BuiltProgram(L"e2e-recorder.exe"));
  ASSERT_TRUE(recorder);
  std::wstring evil = dir + L"\\evil.exe";
  ASSERT_TRUE(WriteBytes(evil, *recorder + std::string(512, '\0')));
  ArchiveSpec spec = WithRecorder("rec.exe exit=7");
  archive = BuildArchive(spec, dir);
  std::wstring out = dir + L"\\out";
  int swapped = 0, ran = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::wstring target = out + L"\\rec.exe", log = out + L"\\rec.log";
    DeleteFileW(target.c_str());
    DeleteFileW(log.c_str());
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread racer([&] {
      while (!stop) swaps += CopyFileW(evil.c_str(), target.c_str(), FALSE) != 0;
    });
    DWORD code = RunSilently(L"/S /WAIT /D=" + out);
    stop = true;
    racer.join();
    swapped += swaps;
    // 7: the extracted program ran; 1: the replaced file was refused.
    EXPECT_TRUE(code == 7 || code == 1) << code;
    if (code != 7) continue;
    ++ran;
    auto text = WaitRecorded(log);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(SizeLine(recorder->size())), std::string::npos) << *text;
  }
  std::printf("swaps that took: %d; rounds where the program ran: %d\n", swapped, ran);
  EXPECT_GT(swapped, 0) << "the race never happened";
}

// A batch file in a folder whose name holds shell characters runs as itself, and nothing else.
TEST_F(Deploy, BatchFileInAFolderWithShellCharacters) {
  ArchiveSpec spec = ThreeFiles();
  spec.files.push_back({"C:\\b\\go.bat", "@echo ran>ran.txt\r\n"});
  spec.runCommand = "go.bat";
  archive = BuildArchive(spec, dir);
  std::wstring out = dir + L"\\a&md&b";
  EXPECT_EQ(RunSilently(L"/S /WAIT /D=" + out), 0u);
  EXPECT_TRUE(WaitUntil([&] { return IsFile(out + L"\\ran.txt"); })) << Listing(out);
  EXPECT_FALSE(IsFolder(out + L"\\b")) << Listing(out);
  EXPECT_FALSE(IsFolder(dir + L"\\b")) << Listing(dir);
}

}  // namespace

namespace {

// Folders planted under the names temporary files once had never stop a run.
TEST_F(Deploy, PlantedTemporaryNamesDoNotBlockTheRun) {
  ArchiveSpec spec = ThreeFiles();
  archive = BuildArchive(spec, dir);
  std::wstring out = dir + L"\\out";
  CreateDirectoryW(out.c_str(), nullptr);
  for (const wchar_t* name : {L"~lumo000.tmp", L"~lumo001.tmp", L"~lumo002.tmp"})
    CreateDirectoryW((out + L"\\" + name).c_str(), nullptr);
  EXPECT_EQ(RunSilently(L"/S /D=" + out), 0u);
  for (const auto& f : spec.files) {
    std::string name = f.storedPath.substr(f.storedPath.find_last_of('\\') + 1);
    ExpectFile(out + L"\\" + Widen(name), f.data);
  }
}

}  // namespace

namespace {

// DLLs planted beside the archive under the names of DLLs that Windows' own DLLs load by name
// once the program runs, with Wine told to prefer such files to its own: none is ever loaded,
// through the window, an extraction and the run-after program. (Wine's builtin user32, shell32
// and common controls load version.dll and uxtheme.dll while the program's imports are resolved,
// before any code of the program; on Windows those come from known DLLs in the system folder.
// Names of known DLLs are not planted: Windows never takes them from the program's folder.)
TEST_F(Deploy, PlantedDllsBesideTheArchiveAreNeverLoaded) {
  const std::vector<std::wstring> names = {
      L"msimg32.dll",  L"dwmapi.dll",    L"comctl32.dll",
      L"userenv.dll",  L"cryptbase.dll", L"propsys.dll",
      L"profapi.dll",  L"ntmarta.dll",   L"apphelp.dll",
      L"sspicli.dll",  L"wtsapi32.dll",  L"winmm.dll",
      L"secur32.dll",  L"bcrypt.dll",    L"dbghelp.dll",
      L"powrprof.dll", L"urlmon.dll",    L"wininet.dll",
      L"iertutil.dll", L"netapi32.dll",  L"textinputframework.dll",
      L"winspool.drv"};
  std::wstring overrides = L"mscoree,mshtml=;winemenubuilder.exe=d;";
  for (const auto& n : names) {
    ASSERT_TRUE(
        CopyFileW(BuiltProgram(L"e2e-probe.dll").c_str(), (dir + L"\\" + n).c_str(), FALSE));
    overrides += n.substr(0, n.find(L".dll")) + (&n == &names.back() ? L"=n,b" : L",");
  }
  wchar_t saved[1024] = {};
  GetEnvironmentVariableW(L"WINEDLLOVERRIDES", saved, 1024);
  SetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides.c_str());
  ArchiveSpec spec = WithRecorder("rec.exe");
  spec.destFolder = Narrow(dir) + "\\out";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Press(L"&Extract");
  ExpectEnd(0);
  EXPECT_TRUE(WaitRecorded(dir + L"\\out\\rec.log")) << "the run-after program did not run";
  EXPECT_EQ(RunSilently(L"/S /WAIT /D=" + dir + L"\\out2"), 0u);
  SetEnvironmentVariableW(L"WINEDLLOVERRIDES", saved);
  for (const auto& n : names) EXPECT_FALSE(IsFile(dir + L"\\" + n + L".loaded")) << Narrow(n);
}

}  // namespace
