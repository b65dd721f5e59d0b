// The real lumo.exe, driven through its windows under Wine.
#include "lumo_fixture.h"

#include "archive/trailer.h"

using namespace lumo::e2e;

namespace {

using Extract = LumoTest;

// Status line and bar as seen while polling: every caption is one the run can show, in archive
// order, and the bar only grows. Names change faster than a poll, so not all need be seen.
void ExpectOrderedRun(const RunSeen& seen, const std::vector<std::wstring>& names) {
  size_t at = 0;
  for (const auto& s : seen.status) {
    if (s == kStatusStart) continue;
    while (at < names.size() && names[at] != s) ++at;
    EXPECT_LT(at, names.size()) << "unexpected status " << Narrow(s);
  }
  for (size_t i = 1; i < seen.progress.size(); ++i)
    EXPECT_GE(seen.progress[i], seen.progress[i - 1]);
}

TEST_F(Extract, PlainArchiveIsExtractedByteExactAndTheProgramEnds) {
  ArchiveSpec spec = ThreeFiles();
  spec.destFolder = Narrow(dir) + "\\out";  // missing; its parent exists
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  EXPECT_EQ(Narrow(Text(rep)), spec.destFolder);
  EXPECT_FALSE(IsFolder(dir + L"\\out"));
  Shot("extract-idle");
  Press(L"&Extract");
  // The working view: buttons hidden, status line and bar shown at their start.
  EXPECT_TRUE(WaitUntil([&] { return !Visible(Button(L"&Extract")) && Visible(status); })) << Why();
  EXPECT_FALSE(Visible(Button(L"&Cancel")));
  EXPECT_TRUE(IsFolder(dir + L"\\out"));
  // The run starts a second after the working view shows; until then both lamps are dark.
  COLORREF lamp1 = Lamp(1), lamp2 = Lamp(2);
  EXPECT_FALSE(LitYellow(lamp1)) << Hex(lamp1);
  EXPECT_FALSE(LitGreen(lamp2)) << Hex(lamp2);
  Shot("extract-working");
  RunSeen seen = Watch();
  ExpectEnd(0);
  ExpectOrderedRun(seen, {L"empty.txt", L"ten.txt", L"noise.bin"});
  for (const auto& f : spec.files) {
    std::string name = f.storedPath.substr(f.storedPath.find_last_of('\\') + 1);
    ExpectFile(dir + L"\\out\\" + Widen(name), f.data);
  }
  // Nothing else: no folders from the stored paths, no temporary files left.
  EXPECT_EQ(Listing(dir + L"\\out"), "empty.txt noise.bin ten.txt");
}

// A run-after command that cannot start keeps the window, with its end state, on screen.
TEST_F(Extract, EndStateHoldsWhileTheRunAfterErrorIsShown) {
  ArchiveSpec spec = ThreeFiles();
  spec.files.push_back({"C:\\src\\notes.lumonone", "no program opens this"});
  spec.runCommand = "notes.lumonone";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  EXPECT_TRUE(Checked(cexec));
  Press(L"&Extract");
  Watch();
  Dialog box = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Error executing the file !");
  EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_EQ(Text(status), L"notes.lumonone");
  EXPECT_EQ(ProgressPos(bar), 100);
  // The box stands over the lamps; move it aside so the window repaints them.
  SetWindowPos(box.hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(WaitUntil([&] { return LitYellow(Lamp(1)) && LitGreen(Lamp(2)); }))
      << Hex(Lamp(1)) << " " << Hex(Lamp(2));
  Shot("extract-finished-run-after-failed");
  EXPECT_TRUE(p->Running());
  Answer(box, L"OK");
  ExpectEnd(0);
  EXPECT_EQ(Listing(dir), "empty.txt noise.bin notes.lumonone setup.exe ten.txt");
}

TEST_F(Extract, SideFileSetup1IsTheBody) {
  ArchiveSpec spec = ThreeFiles();
  spec.sideFile = true;
  spec.destFolder = Narrow(dir) + "\\out";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Press(L"&Extract");
  ExpectEnd(0);
  for (const auto& f : spec.files) {
    std::string name = f.storedPath.substr(f.storedPath.find_last_of('\\') + 1);
    ExpectFile(dir + L"\\out\\" + Widen(name), f.data);
  }
}

TEST_F(Extract, MissingSideFileFailsWithOneBox) {
  ArchiveSpec spec = ThreeFiles();
  spec.sideFile = true;
  spec.destFolder = Narrow(dir) + "\\out";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  ASSERT_TRUE(DeleteFileW(archive.body.c_str()));
  Press(L"&Extract");
  Dialog box = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Cannot extract the files !");
  Answer(box, L"OK");
  ExpectEnd(0);
  EXPECT_EQ(Listing(dir + L"\\out"), "");
}

// A download cut short: the program says the archive is damaged or incomplete before it shows
// anything, instead of taking the bytes it ends with for its settings (and asking for a
// password); a side-file program cut short likewise.
TEST_F(Extract, CutShortProgramSaysDamagedOrIncomplete) {
  for (bool side : {false, true}) {
    SCOPED_TRACE(side ? "side-file program" : "self-contained");
    dir = TestFolder(side ? L"side" : L"self");
    ArchiveSpec spec = ThreeFiles();
    spec.password = "open sesame";
    spec.sideFile = side;
    archive = BuildArchive(spec, dir);
    auto bytes = ReadBytes(archive.program);
    ASSERT_TRUE(bytes);
    bytes->resize(bytes->size() - (side ? 100 : 50000));
    ASSERT_TRUE(WriteBytes(archive.program, *bytes));
    DWORD err = 0;
    p = Process::Start(archive.program, L"", dir, &err);
    ASSERT_TRUE(p) << err;
    Dialog box = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"The archive is damaged or incomplete.");
    for (HWND h : TopWindows(p->id())) EXPECT_NE(Narrow(ClassOf(h)), Narrow(LUMO_CLASS_MAIN));
    Shot(side ? "damaged-side-program" : "damaged-program");
    Answer(box, L"OK");
    ExpectEnd(1);
    EXPECT_EQ(Listing(dir), side ? "setup.1 setup.exe" : "setup.exe");
  }
}

// A stream damaged in the middle of entry k: the box waits for OK with the status line on
// that entry, earlier files are whole, the damaged one's old file is untouched, later ones
// never written.
TEST_F(Extract, DamagedArchiveKeepsEarlierFilesAndTouchesNoOldFile) {
  for (int damaged : {0, 1, 2}) {
    SCOPED_TRACE("damaged entry " + std::to_string(damaged));
    dir = TestFolder(L"case" + std::to_wstring(damaged));
    ArchiveSpec spec;
    spec.title = "Damaged";
    spec.files = {{"C:\\a\\one.bin", Noise(150000, 2)},
                  {"C:\\a\\two.bin", Noise(150000, 3)},
                  {"C:\\a\\three.bin", Noise(150000, 4)}};
    archive = BuildArchive(spec, dir);
    ASSERT_FALSE(HasFailure());
    std::string old = "the user's own file, which must survive";
    const char* names[] = {"one.bin", "two.bin", "three.bin"};
    WriteBytes(dir + L"\\" + Widen(names[damaged]), old);
    // Flip bytes well inside the stream's deflate data.
    auto bytes = ReadBytes(archive.body);
    ASSERT_TRUE(bytes);
    auto r = archive.streams[damaged];
    int64_t mid = (r.first + r.last) / 2;
    for (int64_t i = mid; i < mid + 64; ++i) (*bytes)[i] = static_cast<char>(~(*bytes)[i]);
    // Also break the check value at the end, so the damage cannot go unnoticed.
    (*bytes)[r.last] ^= 0x55;
    ASSERT_TRUE(WriteBytes(archive.body, *bytes));
    ASSERT_NO_FATAL_FAILURE(StartProgram(archive.program, dir, L"Damaged"));

    Press(L"&Extract");
    Watch();
    Dialog box = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Cannot extract the files !");
    EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(Narrow(Text(status)), names[damaged]);
    if (damaged == 2) Shot("damaged-archive-box");
    EXPECT_TRUE(p->Running()) << "the box must wait for OK";
    Answer(box, L"OK");
    ExpectEnd(0);
    for (int i = 0; i < damaged; ++i) ExpectFile(dir + L"\\" + Widen(names[i]), spec.files[i].data);
    ExpectFile(dir + L"\\" + Widen(names[damaged]), old);
    for (int i = damaged + 1; i < 3; ++i)
      EXPECT_FALSE(IsFile(dir + L"\\" + Widen(names[i]))) << names[i];
    std::string want;
    for (int i = 0; i <= damaged; ++i) want += std::string(want.empty() ? "" : " ") + names[i];
    // Sorted listing of what must be there: the files so far, the program, no temporary file.
    std::vector<std::string> all(names, names + damaged + 1);
    all.push_back("setup.exe");
    std::sort(all.begin(), all.end());
    std::string list;
    for (auto& n : all) list += (list.empty() ? "" : " ") + n;
    EXPECT_EQ(Listing(dir), list);
  }
}

// Archives written by the Windows build of lumo-pack, the way users make them.
TEST_F(Extract, ArchivesMadeByLumoPackExe) {
#ifndef LUMO_E2E_PACK
  GTEST_SKIP() << "no Windows build of lumo-pack";
#else
  for (bool side : {false, true}) {
    SCOPED_TRACE(side ? "side file" : "self-contained");
    dir = TestFolder(side ? L"side" : L"self");
    std::string a = Noise(70000, 9), b = "second file\r\n";
    ASSERT_TRUE(WriteBytes(dir + L"\\in-a.bin", a));
    ASSERT_TRUE(WriteBytes(dir + L"\\in-b.txt", b));
    ASSERT_TRUE(WriteBytes(dir + L"\\pw.txt", "s3cret\r\n"));
    std::wstring out = dir + L"\\packed.exe";
    std::wstring args = L"create \"" + out + L"\" --stub \"" + WindowsPath(LUMO_E2E_LUMO) +
                        L"\" --title Packed --dest \"" + dir + L"\\out\" --password-file \"" + dir +
                        L"\\pw.txt\" \"" + dir + L"\\in-a.bin\" \"" + dir + L"\\in-b.txt\"" +
                        (side ? L" --side-file" : L"");
    auto pack = Process::Start(WindowsPath(LUMO_E2E_PACK), args, dir);
    ASSERT_TRUE(pack);
    DWORD code = 1;
    ASSERT_TRUE(pack->WaitExit(Scaled(std::chrono::seconds(60)), &code));
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(IsFile(dir + L"\\" + Widen(lumo::kSideFileName)), side);
    ASSERT_NO_FATAL_FAILURE(StartProgram(out, dir, L"Packed"));
    Press(L"&Extract");
    auto box = WaitDialog(p->id(), LUMO_BOX_PASSWORD_CAPTION);
    ASSERT_TRUE(box) << Why();
    HWND edit = FindControl(box->hwnd, LUMO_ID_BOX_ENTRY);
    ASSERT_TRUE(edit) << Why();
    Type(edit, L"s3cret");
    ASSERT_TRUE(WaitUntil([&] { return Text(edit).size() == 6; }));
    Answer(*box, L"OK");
    ExpectEnd(0);
    ExpectFile(dir + L"\\out\\in-a.bin", a);
    ExpectFile(dir + L"\\out\\in-b.txt", b);
  }
#endif
}

// ---- Password ---------------------------------------------------------------------------

struct PasswordCase {
  const char* label;
  const char* password;  // stored
  const wchar_t* entry;  // typed; nullptr presses "Annuler"
  bool accepted;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.label; }

class Password : public LumoTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(Password, IsCheckedBeforeAnythingHappens) {
  const auto& c = GetParam();
  ArchiveSpec spec = ThreeFiles();
  spec.password = c.password;
  spec.destFolder = Narrow(dir) + "\\out";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Press(L"&Extract");
  auto box = WaitDialog(p->id(), LUMO_BOX_PASSWORD_CAPTION);
  ASSERT_TRUE(box) << Why();
  EXPECT_EQ(Narrow(box->text), "Please enter the password :");
  EXPECT_TRUE(box->HasButton(L"OK") && box->HasButton(L"Annuler"));
  if (c.entry) {
    HWND edit = FindControl(box->hwnd, L"Edit", nullptr);
    ASSERT_TRUE(edit) << Why();
    EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD) << "entry not masked";
    Type(edit, c.entry);
    EXPECT_TRUE(WaitUntil([&] { return Text(edit).size() == wcslen(c.entry); }));
    Answer(*box, L"OK");
  } else {
    Answer(*box, L"Annuler");
  }
  if (c.accepted) {
    ExpectEnd(0);
    ExpectFile(dir + L"\\out\\ten.txt", std::string(10000, 'x'));
    return;
  }
  Dialog err = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Sorry, incorrect password !");
  Answer(err, L"OK");
  ExpectEnd(0);
  EXPECT_FALSE(IsFolder(dir + L"\\out")) << "folder created after a rejection";
}

INSTANTIATE_TEST_SUITE_P(
    E2e, Password,
    ::testing::Values(PasswordCase{"Right", "open sesame", L"open sesame", true},
                      PasswordCase{"OtherCase", "open sesame", L"Open sesame", false},
                      PasswordCase{"TrailingSpace", "open sesame", L"open sesame ", false},
                      PasswordCase{"Cancelled", "open sesame", nullptr, false},
                      PasswordCase{"EmptyStoredRejectsAll", "", L"x", false}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Cancel -----------------------------------------------------------------------------

using Cancel = LumoTest;

TEST_F(Cancel, NonKeepsTheIdleViewOuiEndsWithoutExtracting) {
  ArchiveSpec spec = ThreeFiles();
  spec.destFolder = Narrow(dir) + "\\out";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Press(L"&Cancel");
  Dialog box = ExpectBox(LUMO_BOX_CONFIRM_CAPTION, L"Close this archive ?");
  EXPECT_EQ(box.buttons, (std::vector<std::wstring>{L"&Oui", L"&Non"}));
  Shot("cancel-confirmation");
  Answer(box, L"&Non");
  EXPECT_TRUE(p->Running());
  EXPECT_TRUE(Visible(Button(L"&Extract")) && Visible(Button(L"&Cancel")));
  // Closing the box by its caption button answers no as well.
  Press(L"&Cancel");
  box = ExpectBox(LUMO_BOX_CONFIRM_CAPTION, L"Close this archive ?");
  CloseByCaptionButton(box.hwnd);
  EXPECT_TRUE(WaitGone(box.hwnd));
  EXPECT_TRUE(p->Running());
  EXPECT_TRUE(Visible(Button(L"&Extract")));
  Press(L"&Cancel");
  box = ExpectBox(LUMO_BOX_CONFIRM_CAPTION, L"Close this archive ?");
  Answer(box, L"&Oui");
  ExpectEnd(0);
  EXPECT_FALSE(IsFolder(dir + L"\\out"));
}

TEST_F(Cancel, ClosingTheWindowEndsAtOnceWithoutAsking) {
  ASSERT_NO_FATAL_FAILURE(Start(ThreeFiles()));
  CloseByCaptionButton(main);
  ExpectEnd(0);
  EXPECT_EQ(Listing(dir), "setup.exe");
}

// ---- Run after extraction ---------------------------------------------------------------

using RunAfter = LumoTest;

TEST_F(RunAfter, StartsTheExtractedProgramInAFolderWithSpaces) {
  std::wstring dest = dir + L"\\with space\\out dir";
  CreateDirectoryW((dir + L"\\with space").c_str(), nullptr);
  auto recorder = ReadBytes(BuiltProgram(L"e2e-recorder.exe"));
  ASSERT_TRUE(recorder);
  ArchiveSpec spec;
  spec.title = "Run after";
  spec.destFolder = Narrow(dest);
  spec.files = {{"C:\\build\\tool.exe", *recorder}, {"C:\\build\\readme.txt", "hello"}};
  spec.runCommand = "tool.exe";
  spec.description = "Extracts a small program and runs it.";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  EXPECT_TRUE(Checked(cexec) && Visible(cexec));
  EXPECT_EQ(Narrow(Text(FindControl(main, LUMO_ID_TEXTE))), spec.description);
  EXPECT_EQ(Text(FindControl(main, LUMO_ID_COMM)), L"tool.exe");
  Press(L"&Extract");
  ExpectEnd(0);
  auto log = WaitLog(dest + L"\\tool.log");
  ASSERT_TRUE(log) << "the program was not started";
  // The path is quoted, so Windows cannot start "...\with.exe" instead.
  EXPECT_NE(log->find("cmd: \"" + Narrow(dest) + "\\tool.exe\""), std::string::npos) << *log;
}

TEST_F(RunAfter, OpensADocumentWithItsAssociatedProgram) {
  std::wstring app = CopyRecorder(dir + L"\\viewer app.exe");
  ASSERT_TRUE(SetClassesValue(L".lumodoc", L"Lumo.E2eDoc"));
  ASSERT_TRUE(SetClassesValue(L"Lumo.E2eDoc\\shell\\open\\command", L"\"" + app + L"\" \"%1\""));
  std::wstring dest = dir + L"\\docs here";
  ArchiveSpec spec;
  spec.title = "Association";
  spec.destFolder = Narrow(dest);
  spec.files = {{"C:\\x\\letter.lumodoc", "Dear reader"}};
  spec.runCommand = "letter.lumodoc";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Press(L"&Extract");
  ExpectEnd(0);
  auto log = WaitLog(dir + L"\\viewer app.log");
  ASSERT_TRUE(log) << "the associated program was not started";
  EXPECT_NE(log->find(Narrow(dest) + "\\letter.lumodoc"), std::string::npos) << *log;
}

TEST_F(RunAfter, NotRunWhenTheUserUnticksTheBox) {
  // A command that would show an error box if it were run: its absence proves it was not.
  ArchiveSpec spec = ThreeFiles();
  spec.files.push_back({"C:\\src\\notes.lumonone", "x"});
  spec.runCommand = "notes.lumonone";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  ASSERT_TRUE(Checked(cexec));
  Click(cexec);
  ASSERT_TRUE(WaitUntil([&] { return !Checked(cexec); })) << Why();
  Press(L"&Extract");
  Watch();
  EXPECT_TRUE(Dialogs(p->id()).empty()) << Why();
  ExpectEnd(0);
  ExpectFile(dir + L"\\notes.lumonone", "x");
}

// ---- Destination folder and options -----------------------------------------------------

struct DestCase {
  const char* label;
  const char* stored;
  enum { Temp, Cwd, Literal } kind;
};

void PrintTo(const DestCase& c, std::ostream* os) { *os << c.label; }

class Destination : public LumoTest, public ::testing::WithParamInterface<DestCase> {};

TEST_P(Destination, ShowsAndReceivesTheFiles) {
  const auto& c = GetParam();
  std::wstring cwd = TestFolder(L"current");
  std::wstring name = Widen(std::string("dest-") + c.label + ".txt");
  ArchiveSpec spec;
  spec.title = "Destination";
  spec.destFolder = c.stored;
  spec.files = {{"C:\\x\\" + Narrow(name), "here"}};
  ASSERT_NO_FATAL_FAILURE(Start(spec, cwd));
  std::wstring shown = Text(rep), where;
  if (c.kind == DestCase::Temp) {
    wchar_t tmp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, tmp);
    where = tmp;
    EXPECT_EQ(Narrow(shown), Narrow(where));
    EXPECT_EQ(shown.back(), L'\\');
  } else if (c.kind == DestCase::Cwd) {
    EXPECT_EQ(Narrow(shown), Narrow(cwd));
    where = cwd + L"\\";
  } else {
    EXPECT_EQ(Narrow(shown), c.stored);
    where = cwd + L"\\" + Widen(c.stored) + L"\\";  // a relative folder, below the current one
  }
  DeleteFileW((where + name).c_str());
  Press(L"&Extract");
  ExpectEnd(0);
  ExpectFile(where + name, "here");
  DeleteFileW((where + name).c_str());
}

INSTANTIATE_TEST_SUITE_P(E2e, Destination,
                         ::testing::Values(DestCase{"TEMP", "TEMP", DestCase::Temp},
                                           DestCase{"COURANT", "COURANT", DestCase::Cwd},
                                           DestCase{"Empty", "", DestCase::Cwd},
                                           DestCase{"LowerTemp", "Temp", DestCase::Literal}),
                         [](const auto& info) { return std::string(info.param.label); });

using Folder = LumoTest;

// The user edits the destination folder before pressing Extract: every missing level is made,
// before the working view shows.
TEST_F(Folder, EditedFolderIsCreatedLevelByLevel) {
  struct Case {
    const wchar_t* label;
    const wchar_t* typed;
  } cases[] = {{L"one", L"\\typed"}, {L"two", L"\\new\\deeper"}, {L"three", L"\\a\\b\\c\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.label));
    dir = TestFolder(c.label);
    ASSERT_NO_FATAL_FAILURE(Start(ThreeFiles()));
    std::wstring target = dir + c.typed;
    ASSERT_TRUE(SetText(rep, target));
    Press(L"&Extract");
    EXPECT_TRUE(WaitUntil([&] { return Visible(status); })) << Why();
    EXPECT_TRUE(IsFolder(target));
    ExpectEnd(0);
    if (target.back() != L'\\') target += L'\\';
    ExpectFile(target + L"ten.txt", std::string(10000, 'x'));
  }
}

// A level of the destination that is a file: nothing is made, the file stays, the run fails.
TEST_F(Folder, AFileOnTheWayFailsAndStays) {
  ASSERT_NO_FATAL_FAILURE(Start(ThreeFiles()));
  ASSERT_TRUE(WriteBytes(dir + L"\\plain", "kept"));
  ASSERT_TRUE(SetText(rep, dir + L"\\plain\\sub"));
  Press(L"&Extract");
  Dialog box = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Cannot extract the files !");
  Answer(box, L"OK");
  ExpectEnd(0);
  ExpectFile(dir + L"\\plain", "kept");
}

using Options = LumoTest;

TEST_F(Options, ShownTickedHiddenOrAbsent) {
  struct Case {
    const char* label;
    bool show;
    bool command;
    bool visible, ticked;
  } cases[] = {{"shown", true, true, true, true},
               {"hidden but ticked", false, true, false, true},
               {"no command", true, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir = TestFolder(Widen(c.label));
    ArchiveSpec spec = ThreeFiles();
    spec.showOptions = c.show;
    if (c.command) spec.runCommand = "ten.txt";
    ASSERT_NO_FATAL_FAILURE(Start(spec));
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Visible(cexec), c.visible) << Why();
    EXPECT_EQ(Checked(cexec), c.ticked);
    EXPECT_FALSE(Visible(FindControl(main, LUMO_ID_CECRASER)));
    CloseByCaptionButton(main);
    ExpectEnd(0);
  }
}

TEST_F(Options, HiddenCommandStillRuns) {
  auto recorder = ReadBytes(BuiltProgram(L"e2e-recorder.exe"));
  ASSERT_TRUE(recorder);
  ArchiveSpec spec;
  spec.title = "Hidden command";
  spec.showOptions = false;
  spec.files = {{"C:\\b\\quiet.exe", *recorder}};
  spec.runCommand = "quiet.exe";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  EXPECT_FALSE(Visible(cexec));
  Press(L"&Extract");
  ExpectEnd(0);
  EXPECT_TRUE(WaitLog(dir + L"\\quiet.log")) << "the hidden command did not run";
}

// ---- Window -----------------------------------------------------------------------------

using MainWindow = LumoTest;

TEST_F(MainWindow, DefaultsFromAnEmptyTrailerAndWebButtonHidden) {
  ArchiveSpec spec = ThreeFiles();
  spec.title = "";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  EXPECT_EQ(Text(main), LUMO_DEFAULT_CAPTION);
  EXPECT_EQ(Text(FindControl(main, LUMO_ID_TEXTE)),
            L"Click on the button \"Extract\" to decompress the files in this archive.");
  // The task bar name is the application's, not the window's.
  bool app = false;
  for (HWND h : TopWindows(p->id(), false))
    app |= ClassOf(h) == LUMO_CLASS_APPLICATION && Text(h) == LUMO_APP_TITLE;
  EXPECT_TRUE(app) << Why();
  EXPECT_EQ(Narrow(Text(rep)), Narrow(dir));
  EXPECT_FALSE(Visible(Button(L"&WEB")));
  EXPECT_TRUE(Visible(Button(L"A&bout")));
  CloseByCaptionButton(main);
  ExpectEnd(0);
}

TEST_F(MainWindow, HeldAt355By168AfterAResize) {
  ASSERT_NO_FATAL_FAILURE(Start(ThreeFiles()));
  RECT r = WindowRect(main);
  EXPECT_EQ(r.right - r.left, 355);
  EXPECT_EQ(r.bottom - r.top, 168);
  for (SIZE s : {SIZE{600, 400}, SIZE{200, 100}}) {
    SetWindowPos(main, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitUntil([&] {
      RECT w = WindowRect(main);
      return w.right - w.left == 355 && w.bottom - w.top == 168;
    })) << s.cx
        << "x" << s.cy;
  }
  CloseByCaptionButton(main);
  ExpectEnd(0);
}

// ---- About box --------------------------------------------------------------------------

using About = LumoTest;

TEST_F(About, DefaultAndOwnTextShownTwiceClosedByOkAndByItsCloseButton) {
  for (const char* text : {"", "Made for the e2e tests."}) {
    SCOPED_TRACE(text);
    dir = TestFolder(*text ? L"own" : L"default");
    ArchiveSpec spec = ThreeFiles();
    spec.aboutText = text;
    ASSERT_NO_FATAL_FAILURE(Start(spec));
    ASSERT_FALSE(HasFailure());
    std::wstring want = *text ? Widen(text) : L"Download Lumo Wizard on Internet !";
    for (int round = 0; round < 2; ++round) {
      Press(L"A&bout");
      HWND about = WaitTop(p->id(), LUMO_CLASS_ABOUT, LUMO_ABOUT_CAPTION);
      ASSERT_TRUE(about) << Why();
      Press(L"A&bout");  // a second press: still one box
      EXPECT_TRUE(WaitUntil([&] {
        int n = 0;
        for (HWND h : TopWindows(p->id()))
          if (Text(h) == LUMO_ABOUT_CAPTION) ++n;
        return n == 1;
      })) << Why();
      EXPECT_EQ(Narrow(Text(FindControl(about, LUMO_ID_TEX))), Narrow(want)) << Why();
      if (round == 0 && *text) Shot("about-box");
      if (round == 0) {
        HWND ok = FindControl(about, LUMO_ID_MBOK);
        EXPECT_EQ(Text(ok), L"&Ok");
        ASSERT_TRUE(ok) << Why();
        Click(ok);
      } else {
        CloseByCaptionButton(about);
      }
      EXPECT_TRUE(WaitGone(about)) << Why();
      EXPECT_TRUE(p->Running());
    }
    CloseByCaptionButton(main);
    ExpectEnd(0);
  }
}

// The about box as a recipient sees it: no web address but the archive's own, and the notice
// on its two lines, clear of the address line below it (in the 32-bit build it once wrapped
// onto it).
TEST_F(About, NoticeFitsItsTwoLinesAndOnlyTheArchivesAddressShows) {
  for (const char* address : {"", "www.contoso.com"}) {
    SCOPED_TRACE(address);
    dir = TestFolder(*address ? L"address" : L"none");
    ArchiveSpec spec = ThreeFiles();
    spec.webAddress = address;
    ASSERT_NO_FATAL_FAILURE(Start(spec));
    Press(L"A&bout");
    HWND about = WaitTop(p->id(), LUMO_CLASS_ABOUT, LUMO_ABOUT_CAPTION);
    ASSERT_TRUE(about) << Why();
    EXPECT_EQ(Narrow(Text(FindControl(about, LUMO_ID_LABEL3))), address);
    HWND notice = FindControl(about, LUMO_ID_ABOUT_LABEL1);
    RECT box = WindowRect(notice), need = {0, 0, box.right - box.left, 0};
    // The same font, measured here: the form's "MS Sans Serif" of height -11.
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    std::wstring text = Text(notice);
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    EXPECT_LE(need.bottom, 2 * tm.tmHeight) << Narrow(text);
    EXPECT_LE(need.bottom, box.bottom - box.top);
    if (*address) Shot("about-box-own-address");
    CloseByCaptionButton(about);
    CloseByCaptionButton(main);
    ExpectEnd(0);
  }
}

}  // namespace

namespace {

using Keyboard = LumoTest;

// The control with the keyboard focus in the program's window thread.
HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// The whole job with the keyboard alone: Enter in the folder box asks for the password, which
// is typed and confirmed with Enter, and the files come out. (Under Xvfb without a window
// manager the started program is not made the active window, so its first focus is not
// checked here; the window tests check it.)
TEST_F(Keyboard, PasswordAndExtractWithTheKeyboardAlone) {
  ArchiveSpec spec = ThreeFiles();
  spec.password = "open sesame";
  spec.destFolder = Narrow(dir) + "\\out";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Key(rep, VK_RETURN);
  Dialog box = ExpectBox(LUMO_BOX_PASSWORD_CAPTION, L"Please enter the password :");
  ASSERT_TRUE(box.hwnd) << Why();
  HWND edit = nullptr;
  for (HWND c : Children(box.hwnd))
    if (ClassOf(c) == L"Edit") edit = c;
  ASSERT_TRUE(edit) << Why();
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(box.hwnd) == edit; })) << Why();
  Type(edit, L"open sesame");
  Key(edit, VK_RETURN);
  ExpectEnd(0);
  ExpectFile(dir + L"\\out\\ten.txt", std::string(10000, 'x'));
}

}  // namespace
