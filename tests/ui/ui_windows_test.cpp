// The main window and the about box under Wine: set-up from the settings record, the commands,
// the run's hooks and the completion actions. Boxes are answered through the box hook.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "components/anifile.h"
#include "components/execfile.h"
#include "tests/support/box_hook.h"
#include "tests/support/scoped.h"
#include "tests/ui/program_windows.h"
#include "components/led.h"
#include "toolkit/application.h"
#include "toolkit/msgbox.h"
#include "ui/control_ids.h"
#include "ui/ufabout.h"
#include "ui/ugui.h"

using namespace lumo;
using lumo::test::ScopedBoxHook;
using lumo::test::ScopedValue;

namespace {

// ---- Boxes answered by the test ----
struct BoxLog {
  // Each box's text, in the order the boxes came; a box with no text is logged as an empty string,
  // so tests can compare the whole list at once.
  std::vector<std::wstring> texts;
  std::vector<TBoxKind> kinds;
  // What a confirmation box returns. It defaults to Yes, so a test that must keep the program
  // running sets IDNO before the click.
  int confirmAnswer = IDYES;
  // Typed into a password box's entry when the box is answered, unless cancelPassword is set.
  std::wstring password;
  bool cancelPassword = false;
} g_boxes;

int AnswerBox(TBoxRequest& req) {
  g_boxes.kinds.push_back(req.Kind);
  g_boxes.texts.push_back(req.Text ? req.Text : L"");
  if (req.Kind == bkConfirmation) return g_boxes.confirmAnswer;
  if (req.Kind == bkPassword) {
    if (g_boxes.cancelPassword) return IDCANCEL;
    // Copies at most kPasswordCapacity characters of the test's entry into the box's own buffer.
    wcsncpy(req.Entry, g_boxes.password.c_str(), kPasswordCapacity);
    return IDOK;
  }
  return IDOK;
}

// ---- The record the window reads ----
SettingsTrailer g_trailer;
// When set, the next read fails the way an unreadable own file would; SetUp clears it.
bool g_readFails = false;
// Stands in for the program's reader. On failure it still clears the record, so the window gets an
// all-zero trailer together with kInternalError. Otherwise it hands over a copy of g_trailer as
// the test filled it.
Status ReadTestTrailer(SettingsTrailer& t) {
  if (g_readFails) {
    ClearTrailer(t);
    return Status::Error(kInternalError);
  }
  t = g_trailer;
  return Status::Ok();
}

// The ASSERT ends only this helper on failure, not the calling test. Fields must be stored before
// Open, because the window reads the record while it is being made.
void Plain(TrailerField field, const char* text) {
  ASSERT_TRUE(StorePlainField(g_trailer, field, ShortText(text, strlen(text))));
}

// The 1100-character buffer is larger than any text these tests read back.
std::wstring Text(TWinControl* c) {
  wchar_t buf[1100];
  c->GetText(buf, 1100);
  return buf;
}

std::wstring CurrentDir() {
  wchar_t buf[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, buf);
  return buf;
}

// GetTempPathW's result ends in a backslash (checked at the end of DestinationFolderKeywords), so
// names can be appended to it directly.
std::wstring TempDir() {
  wchar_t buf[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, buf);
  return buf;
}

// One main window and one about box per test, as the program has them.
class Window : public testing::Test {
 protected:
  // Restores one known state: a fresh application, an all-zero record, reads that succeed and an
  // empty box log. The looping tests call TearDown and then SetUp between cases to get this same
  // state again.
  void SetUp() override {
    Application.ResetForTests();
    ClearTrailer(g_trailer);
    g_readFails = false;
    g_boxes = BoxLog();
  }
  // Making ProgramWindows resets the application, creates both forms and shows the main window,
  // which reads the record at that moment.
  void Open() { windows_.emplace(); }
  // The forms are freed before the application is reset, so no window outlives the state it was
  // built against.
  void TearDown() override {
    windows_.reset();
    Application.ResetForTests();
  }
  // CreateProgramForms sets fextract, so this is only valid after Open.
  Tfextract& F() { return *fextract; }

 private:
  // Members are built in the order declared and destroyed in reverse. The windows therefore go
  // before the box hook and the record reader are put back.
  ScopedBoxHook boxes_{AnswerBox};
  ScopedValue<decltype(ReadTrailer)> trailer_{ReadTrailer, ReadTestTrailer};
  std::optional<lumo::test::ProgramWindows> windows_;
};

// ---- FormShow ----

TEST_F(Window, AllZeroRecordGivesTheDefaults) {
  // The record is all zero here, because SetUp cleared it and nothing was stored.
  Open();
  EXPECT_EQ(Text(&F()), L"Lumo Archive 1.0");
  EXPECT_EQ(Text(F().rep), CurrentDir());
  EXPECT_EQ(Text(F().texte),
            L"Click on the button \"Extract\" to decompress the files in this archive.");
  // An empty command is not the none marker: ticked, but hidden with the other options.
  EXPECT_TRUE(F().cexec->Checked());
  EXPECT_FALSE(F().cexec->Visible());
  EXPECT_FALSE(F().comm->Visible());
  EXPECT_FALSE(F().cecraser->Visible());
  EXPECT_FALSE(F().cecraser->Checked());
  EXPECT_FALSE(F().bweb->Visible());
  EXPECT_TRUE(F().bpropos->Visible());
  EXPECT_FALSE(F().panel->Visible());
  // The timer stays off until Extract is accepted.
  EXPECT_FALSE(F().Tic->Enabled());
}

// The program stores the animation deflated: the icon must be given the animation file itself.
TEST_F(Window, AnimationIsTheStoredFileInflated) {
  // The expected bytes are read one at a time from the file on disk and compared with what the
  // window inflated.
  std::vector<uint8_t> file;
  FILE* f = _wfopen(LUMO_ANIMATION_FILE, L"rb");
  ASSERT_NE(f, nullptr);
  for (int c; (c = fgetc(f)) != EOF;) file.push_back(static_cast<uint8_t>(c));
  fclose(f);
  Open();
  const TAniFile* image = F().ganim->AniFile();
  ASSERT_EQ(image->DataSize(), file.size());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), image->Data()));
  // Each of the 16 slots must yield an icon, not just the first one.
  for (int slot = 0; slot < 16; ++slot) EXPECT_NE(image->Icon(slot), nullptr) << "slot " << slot;
}

TEST_F(Window, RecordFillsTheWindow) {
  Plain(TrailerField::Title, "My Archive");
  Plain(TrailerField::Description, "Three files.");
  Plain(TrailerField::RunCommand, "SETUP.EXE");
  Plain(TrailerField::WebAddress, "http://example.org/");
  g_trailer.ShowOptions = 1;
  g_trailer.Overwrite = 1;
  Open();
  EXPECT_EQ(Text(&F()), L"My Archive");
  EXPECT_EQ(Text(F().texte), L"Three files.");
  EXPECT_EQ(Text(F().comm), L"SETUP.EXE");
  EXPECT_TRUE(F().comm->Visible());
  EXPECT_TRUE(F().cexec->Visible());
  EXPECT_TRUE(F().cexec->Checked());
  EXPECT_TRUE(F().cecraser->Checked());
  // The record asks for overwriting, and the box is ticked to match, yet it stays out of sight.
  EXPECT_FALSE(F().cecraser->Visible()) << "always hidden";
  EXPECT_TRUE(F().bweb->Visible());
}

// Only the exact words TEMP and COURANT are replaced by a folder. Any change of case, or a
// trailing backslash, is shown exactly as it was stored.
TEST_F(Window, DestinationFolderKeywords) {
  struct Case {
    const char* stored;
    std::wstring shown;
  } cases[] = {{"TEMP", TempDir()},    {"COURANT", CurrentDir()}, {"Temp", L"Temp"},
               {"temp", L"temp"},      {"TEMP\\", L"TEMP\\"},     {"C:\\OUT", L"C:\\OUT"},
               {"courant", L"courant"}};
  // Each case needs its own window, because the folder box is filled only when the window opens.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ClearTrailer(g_trailer);
    Plain(TrailerField::DestFolder, c.stored);
    Open();
    EXPECT_EQ(Text(F().rep), c.shown);
    TearDown();
    SetUp();
  }
  // Confirms that the TEMP case expects a folder ending in a backslash.
  EXPECT_EQ(TempDir().back(), L'\\');
}

// With the none marker the box is hidden and unticked, while the label stays visible but empty. A
// real command ticks the box, and ShowOptions decides whether the box and the label appear.
TEST_F(Window, OptionsAndCommandVisibility) {
  struct Case {
    const char* label;
    bool none;
    uint8_t showOptions;
    bool cexecVisible, cexecTicked, commVisible;
    const wchar_t* comm;
  } cases[] = {
      {"none, options shown", true, 1, false, false, true, L""},
      {"command, options hidden", false, 0, false, true, false, L"RUN.BAT"},
      {"command, options shown", false, 1, true, true, true, L"RUN.BAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ClearTrailer(g_trailer);
    if (c.none)
      StoreNoneMarker(g_trailer, TrailerField::RunCommand);
    else
      Plain(TrailerField::RunCommand, "RUN.BAT");
    g_trailer.ShowOptions = c.showOptions;
    Open();
    EXPECT_EQ(F().cexec->Visible(), c.cexecVisible);
    EXPECT_EQ(F().cexec->Checked(), c.cexecTicked);
    EXPECT_EQ(F().comm->Visible(), c.commVisible);
    EXPECT_EQ(Text(F().comm), c.comm);
    TearDown();
    SetUp();
  }
}

// An unreadable own file shows one Internal error box, ends the program with exit code 1, and
// leaves the title unset.
TEST_F(Window, UnreadableOwnFileGoesToTheLastResortAndEnds) {
  g_readFails = true;
  Open();
  ASSERT_EQ(g_boxes.texts.size(), 1u);
  EXPECT_EQ(g_boxes.texts[0], L"Internal error");
  EXPECT_TRUE(Application.Terminated());
  EXPECT_EQ(Application.ExitCode(), 1);
  EXPECT_EQ(Text(&F()), L"") << "the remaining steps are skipped";
}

// ---- Layout ----

TEST_F(Window, FixedSizeAndLayoutFromTheTable) {
  Open();
  RECT r;
  GetWindowRect(F().Handle(), &r);
  EXPECT_EQ(r.right - r.left, 355);
  EXPECT_EQ(r.bottom - r.top, 168);
  // The window is centred across the screen. For a 1024-pixel-wide screen, left = (1024 − 355) / 2
  // = 334.
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 355) / 2);
  // Resizing to larger and smaller sizes both leave 355 × 168, even though the style keeps a thick
  // frame.
  for (SIZE s : {SIZE{600, 400}, SIZE{100, 50}}) {
    SetWindowPos(F().Handle(), nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(F().Handle(), &r);
    EXPECT_EQ(r.right - r.left, 355);
    EXPECT_EQ(r.bottom - r.top, 168);
  }
  LONG style = GetWindowLongW(F().Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  struct Pos {
    HWND parent;
    int id, x, y, w, h;
  } pos[] = {{F().Handle(), LUMO_ID_REP, 8, 88, 265, 21},
             {F().Handle(), LUMO_ID_BUTTON1, 280, 8, 57, 25},
             {F().Handle(), LUMO_ID_BPROPOS, 280, 104, 57, 25},
             {F().Handle(), LUMO_ID_PANEL, 0, 0, 337, 137},
             {F().panel->Handle(), LUMO_ID_JAUGE, 24, 72, 289, 17},
             {F().panel->Handle(), LUMO_ID_FICH, 56, 40, 265, 17},
             {F().panel->Handle(), LUMO_ID_PANEL1, 304, 32, 17, 25},
             {F().panel->Handle(), LUMO_ID_LED1, 24, 104, 12, 13},
             {F().panel->Handle(), LUMO_ID_LED2, 184, 104, 12, 13}};
  // Each control is found by its id under its own parent. MapWindowPoints turns its screen
  // rectangle, treated as two POINTs, into that parent's client coordinates.
  for (const Pos& p : pos) {
    SCOPED_TRACE(p.id);
    HWND c = GetDlgItem(p.parent, p.id);
    ASSERT_NE(c, nullptr);
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, p.parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, p.x);
    EXPECT_EQ(r.top, p.y);
    EXPECT_EQ(r.right - r.left, p.w);
    EXPECT_EQ(r.bottom - r.top, p.h);
  }
  // The panel covers the idle view: it lies on top of the stacking order.
  EXPECT_EQ(GetWindow(F().Handle(), GW_CHILD), F().panel->Handle());
  // Assistive tools read each lamp by the text of the label beside it, and it takes no focus.
  EXPECT_STREQ(F().LED1->Accessible.Name, F().Label2->KeptText());
  EXPECT_STREQ(F().LED2->Accessible.Name, F().Label4->KeptText());
  // Neither lamp is a tab stop.
  for (TLED* lamp : {F().LED1, F().LED2})
    EXPECT_FALSE(GetWindowLongW(lamp->Handle(), GWL_STYLE) & WS_TABSTOP) << lamp->Name();
}

// ---- Extract and Cancel ----

TEST_F(Window, PasswordChecks) {
  // Only an exact, case-sensitive match passes. A stored empty password accepts no entry, not even
  // an empty one. A character outside the code page does not match the stored "?".
  struct Case {
    const char* label;
    const char* stored;  // nullptr: the none marker
    const wchar_t* entry;
    bool cancel;
    bool accepted;
  } cases[] = {
      {"none marker", nullptr, L"", false, true},
      {"right", "open sesame", L"open sesame", false, true},
      {"case differs", "open sesame", L"Open sesame", false, false},
      {"trailing space", "open sesame", L"open sesame ", false, false},
      {"cancelled", "open sesame", L"open sesame", true, false},
      {"empty password, empty entry", "", L"", false, false},
      {"empty password, any entry", "", L"x", false, false},
      {"outside the code page", "a?b", L"a\u4e00b", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ClearTrailer(g_trailer);
    if (c.stored)
      Plain(TrailerField::Password, c.stored);
    else
      StoreNoneMarker(g_trailer, TrailerField::Password);
    wchar_t folder[MAX_PATH];
    // The tick count goes into the folder name, and the folder is removed at the end of the case,
    // so a folder left over from an earlier case cannot be mistaken for a new one.
    swprintf(folder, MAX_PATH, L"%lslumo-ui-pw-%d", TempDir().c_str(), GetTickCount());
    Open();
    F().rep->SetText(folder);
    g_boxes.password = c.entry;
    g_boxes.cancelPassword = c.cancel;
    F().Button1Click(nullptr);
    // A password box is counted only when it was the first box, so a later error box does not
    // count as being asked.
    bool asked = !g_boxes.kinds.empty() && g_boxes.kinds[0] == bkPassword;
    EXPECT_EQ(asked, c.stored != nullptr);
    EXPECT_EQ(F().panel->Visible(), c.accepted);
    EXPECT_EQ(F().Button1->Visible(), !c.accepted);
    EXPECT_EQ(F().Tic->Enabled(), c.accepted);
    EXPECT_EQ(Application.Terminated(), !c.accepted);
    // Proves the order of steps: a refused password leaves no folder behind.
    EXPECT_EQ(GetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES, c.accepted)
        << "the folder is made only after the password";
    if (!c.accepted) {
      EXPECT_EQ(g_boxes.texts.back(), L"Sorry, incorrect password !");
    }
    // Succeeds only if the folder was made; the refused cases made nothing to remove.
    RemoveDirectoryW(folder);
    TearDown();
    SetUp();
  }
}

TEST_F(Window, ExtractMakesEveryMissingLevelOfTheFolder) {
  StoreNoneMarker(g_trailer, TrailerField::Password);
  Open();
  std::wstring top = TempDir() + L"lumo-ui-missing";
  std::wstring deep = top + L"\\deeper\\deepest";
  F().rep->SetText(deep.c_str());
  F().Button1Click(nullptr);
  EXPECT_NE(GetFileAttributesW(deep.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_NE(GetFileAttributesW(deep.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(F().panel->Visible());
  EXPECT_FALSE(F().Button2->Visible());
  // The web button either stays hidden, since this record has no address, or stays visible under
  // the panel.
  EXPECT_TRUE(F().bweb->Visible() == false || IsWindowVisible(F().bweb->Handle()))
      << "web and about are covered, not hidden";
  // The folders are removed deepest first, because RemoveDirectoryW removes only empty folders.
  RemoveDirectoryW(deep.c_str());
  RemoveDirectoryW((top + L"\\deeper").c_str());
  RemoveDirectoryW(top.c_str());
}

// No keeps the program running and Yes ends it; both answers first show the same confirmation
// text.
TEST_F(Window, CancelEndsOnlyOnOui) {
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    Open();
    g_boxes.confirmAnswer = answer;
    F().Button2Click(nullptr);
    ASSERT_EQ(g_boxes.texts.size(), 1u);
    EXPECT_EQ(g_boxes.kinds[0], bkConfirmation);
    EXPECT_EQ(g_boxes.texts[0], L"Close this archive ?");
    EXPECT_EQ(Application.Terminated(), answer == IDYES);
    TearDown();
    SetUp();
  }
}

// The close box ends the program with no confirmation, unlike Cancel.
TEST_F(Window, ClosingTheMainWindowEndsWithoutAsking) {
  Open();
  SendMessageW(F().Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(Application.Terminated());
  EXPECT_TRUE(g_boxes.texts.empty());
}

// ---- About and web ----

TEST_F(Window, AboutShowsTheTextOrTheDefault) {
  Open();
  F().bproposClick(nullptr);
  EXPECT_EQ(Text(about->tex), L"Download Lumo Wizard on Internet !");
  EXPECT_TRUE(IsWindowVisible(about->Handle()));
  EXPECT_TRUE(GetWindowLongW(about->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) << "stays above";
}

// Asking twice must leave exactly one visible about box of the about class among the top-level
// windows.
TEST_F(Window, AboutTwiceIsOneBoxAndOkHidesIt) {
  Plain(TrailerField::AboutText, "Made for you");
  Open();
  F().bproposClick(nullptr);
  F().bproposClick(nullptr);
  EXPECT_EQ(Text(about->tex), L"Made for you");
  int shown = 0;
  // FindWindowExW with a null parent walks the top-level windows of that class, one after another.
  for (HWND w = FindWindowExW(nullptr, nullptr, LUMO_CLASS_ABOUT, nullptr); w;
       w = FindWindowExW(nullptr, w, LUMO_CLASS_ABOUT, nullptr))
    shown += IsWindowVisible(w) ? 1 : 0;
  EXPECT_EQ(shown, 1);
  RECT r;
  GetClientRect(about->Handle(), &r);
  EXPECT_EQ(r.right, 298);
  EXPECT_EQ(r.bottom, 180);
  EXPECT_EQ(Text(about), L"About this archive");
  // OK only hides the box. It can be shown again, and closing it also just hides it.
  about->mbokClick(nullptr);
  EXPECT_FALSE(IsWindowVisible(about->Handle()));
  F().bproposClick(nullptr);
  SendMessageW(about->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(about->Handle()));
  EXPECT_FALSE(Application.Terminated()) << "closing the about box does not end the program";
}

TEST_F(Window, WebRefusesAnAddressThatCouldStartAProgram) {
  for (const char* address : {"notepad.exe", "C:\\Windows\\notepad.exe", "file:C:/x.txt"}) {
    ClearTrailer(g_trailer);
    Plain(TrailerField::WebAddress, address);
    Open();
    F().bwebClick(nullptr);
    ASSERT_EQ(g_boxes.texts.size(), 1u) << address;
    EXPECT_EQ(g_boxes.texts[0], L"Cannot execute the WEB explorer !");
    EXPECT_FALSE(Application.Terminated());
    TearDown();
    SetUp();
  }
}

// ---- The run's hooks and the completion actions ----

std::wstring g_started;
// Records the command line and returns success with zeroed process information, so no process is
// started and no handle is returned.
BOOL WINAPI FakeCreateProcess(LPCWSTR, LPWSTR line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                              BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                              LPPROCESS_INFORMATION pi) {
  g_started = line;
  *pi = PROCESS_INFORMATION{};
  return TRUE;
}

// Each hook shows its effect at once, with no message loop running. Calling RequestEnd a second
// time does no harm.
TEST_F(Window, HooksShowStatusAndProgressAtOnce) {
  Open();
  F().rep->SetText(L"C:\\OUT");
  PathText folder;
  F().DestinationFolder(folder);
  EXPECT_STREQ(folder.c_str(), L"C:\\OUT");
  F().ShowStatus(L"NAME.TXT");
  EXPECT_EQ(Text(F().fich), L"NAME.TXT");
  F().ShowProgress(62);
  EXPECT_EQ(SendMessageW(F().jauge->Handle(), PBM_GETPOS, 0, 0), 62);
  F().RequestEnd();
  F().RequestEnd();
  EXPECT_TRUE(Application.Terminated());
}

// A file to start: the launcher starts only a file this run extracted, so the window's archive
// (the test program's: "setup.1" beside it, the record having no marker) holds it too, with the
// same bytes.
struct ScratchFile {
  std::wstring folder, path, side;
  ScratchFile(const std::wstring& f, const std::wstring& name) : folder(f), path(f + L"\\" + name) {
    CreateDirectoryW(folder.c_str(), nullptr);
    CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    wchar_t self[MAX_PATH];
    // GetModuleFileNameW returns the length it wrote, which bounds the assign.
    side.assign(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    // Keeps the path up to and including the last backslash, so the archive goes beside the
    // executable.
    side = side.substr(0, side.find_last_of(L'\\') + 1) + L"setup.1";
    std::string stored = "C:\\x\\";
    for (wchar_t c : name) stored += static_cast<char>(c);
    test::Bytes body = test::MakeBody({{stored, ""}}).bytes;
    std::ofstream(std::filesystem::path(side), std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()),
               static_cast<std::streamsize>(body.size()));
  }
  // Removes the file, the archive and the folder. The folder is removed last because it must be
  // empty first.
  ~ScratchFile() {
    DeleteFileW(path.c_str());
    DeleteFileW(side.c_str());
    RemoveDirectoryW(folder.c_str());
  }
};

TEST_F(Window, CompletionActionsLightTheLampsAndRunOnlyAnExtractedProgram) {
  // While this value is in place, the launcher calls the recorder instead of starting a process.
  ScopedValue start(execfile_detail::createProcess, FakeCreateProcess);
  ScratchFile setup(L"C:\\LUMOOUT", L"SETUP.EXE");
  struct Case {
    const wchar_t* folder;
    const char* command;
    bool ticked;
    const wchar_t* started;  // nullptr: nothing started
    const wchar_t* box;      // nullptr: none
  } cases[] = {
      {L"C:\\LUMOOUT", "SETUP.EXE", true, L"C:\\LUMOOUT\\SETUP.EXE", nullptr},
      {L"C:\\LUMOOUT\\", "SETUP.EXE /q", true, L"C:\\LUMOOUT\\SETUP.EXE /q", nullptr},
      {L"C:\\LUMOOUT", "setup.exe /q", true, L"C:\\LUMOOUT\\setup.exe /q", nullptr},
      {L"C:\\LUMOOUT\\", "setup.exe /q", true, L"C:\\LUMOOUT\\setup.exe /q", nullptr},
      // The folder alone names no program: nothing may start in its place.
      {L"C:\\LUMOOUT", "", true, nullptr, L"Error executing the file !"},
      {L"C:\\LUMOOUT", "MISSING.EXE", true, nullptr, L"Error executing the file !"},
      {L"C:\\LUMOOUT", "SETUP.EXE", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.folder)) + c.command);
    ClearTrailer(g_trailer);
    Plain(TrailerField::RunCommand, c.command);
    Open();
    F().rep->SetText(c.folder);
    F().cexec->SetChecked(c.ticked);
    g_started.clear();
    // Every case reports true. The first lamp always lights, and the second lamp follows the tick.
    EXPECT_TRUE(F().CompletionActions(g_trailer));
    EXPECT_TRUE(F().LED1->Lit());
    EXPECT_EQ(F().LED2->Lit(), c.ticked);
    EXPECT_EQ(g_started, c.started ? c.started : L"");
    EXPECT_EQ(g_boxes.texts,
              c.box ? std::vector<std::wstring>{c.box} : std::vector<std::wstring>{});
    TearDown();
    SetUp();
  }

  // The line is cut to 255 characters after the program's name, never inside it: a cut name
  // would name another file, which this run did not extract. (Here too: one test at a time
  // writes the test program's "setup.1".)
  ClearTrailer(g_trailer);
  // Worked numbers: the folder is 3 + 220 = 223 characters and the program path 223 + 1 + 20 =
  // 244. The full line is 244 + 1 + 39 = 284, so the cut at 255 keeps the whole name and 10 of the
  // A's.
  Plain(TrailerField::RunCommand, (std::string(20, 'C') + " " + std::string(39, 'A')).c_str());
  Open();
  std::wstring folder = L"C:\\" + std::wstring(220, L'F');
  std::wstring program = folder + L"\\" + std::wstring(20, L'C');
  // Both the folder and the path stay under MAX_PATH, so the file really exists to be started.
  ScratchFile extracted(folder, std::wstring(20, L'C'));
  F().rep->SetText(folder.c_str());
  F().cexec->SetChecked(true);
  F().CompletionActions(g_trailer);
  EXPECT_EQ(g_started, (program + L" " + std::wstring(39, L'A')).substr(0, 255));
}

// Asks for the end and then fails. The window must still report the failure, even though the end
// was already requested.
Status FailingRun(const SettingsTrailer&, ExtractionHooks& hooks) {
  hooks.RequestEnd();  // as the engine does once the archive is open
  return Status::Error("error", ErrorKind::Zlib);
}
int g_runs = 0;
// Counts the runs, reports full progress and ends cleanly.
Status CountingRun(const SettingsTrailer&, ExtractionHooks& hooks) {
  ++g_runs;
  hooks.ShowProgress(100);
  hooks.RequestEnd();
  return Status::Ok();
}

TEST_F(Window, TimerRunsOnceAndReportsAFailedRun) {
  // Saves the current runner so that it is put back when the test ends; the assignments below
  // change it in between.
  ScopedValue run(RunExtraction, RunExtraction);
  Open();
  // The timer is switched on by hand, then its handler is called directly. The handler must switch
  // it off again, so the run happens only once.
  F().Tic->SetEnabled(true);
  RunExtraction = FailingRun;
  F().TicTimer(F().Tic);
  EXPECT_FALSE(F().Tic->Enabled());
  ASSERT_EQ(g_boxes.texts.size(), 1u);
  EXPECT_EQ(g_boxes.texts[0], L"Cannot extract the files !");
  EXPECT_TRUE(Application.Terminated());
  TearDown();
  SetUp();
  // A trailer that cannot be read fails the same way, before any run.
  Open();
  // The read is made to fail after Open, so the window appears normally and only the timer's read
  // fails.
  g_readFails = true;
  g_runs = 0;
  RunExtraction = CountingRun;
  F().TicTimer(F().Tic);
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(g_boxes.texts.back(), L"Cannot extract the files !");
  TearDown();
  SetUp();
  // A good run ends the program without a box.
  Open();
  // SetUp has cleared g_readFails, while RunExtraction is still CountingRun.
  F().TicTimer(F().Tic);
  EXPECT_EQ(g_runs, 1);
  EXPECT_TRUE(g_boxes.texts.empty());
  EXPECT_TRUE(Application.Terminated());
}

}  // namespace

namespace {

// While the run holds the thread, messages that other programs send are still answered, and
// nothing waiting in the queue is taken out of it.
struct Reader {
  HWND status;
  wchar_t text[64];
  LRESULT got;
};
// SendMessageW from another thread waits until the window's own thread handles the message, so
// this returns only if the run lets sent messages through.
DWORD WINAPI ReadStatusLine(void* p) {
  auto* r = static_cast<Reader*>(p);
  r->got = SendMessageW(r->status, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(r->text));
  return 0;
}

Status BusyRun(const SettingsTrailer&, ExtractionHooks& hooks) {
  hooks.ShowStatus(L"BUSY.TXT");
  // got starts at −1, so a reply that never came can be told from one that did.
  Reader r = {fextract->fich->Handle(), {}, -1};
  HANDLE reader = CreateThread(nullptr, 0, ReadStatusLine, &r, 0, nullptr);
  // Hold the thread as the engine does, reporting progress between "writes".
  bool answered = false;
  // Polls for up to 400 × 5 ms, about two seconds. A zero timeout on the wait only checks whether
  // the reader has finished.
  for (int i = 0; i < 400 && !answered; ++i) {
    Sleep(5);
    hooks.ShowProgress(i % 100);
    answered = WaitForSingleObject(reader, 0) == WAIT_OBJECT_0;
  }
  // A reader that never got its answer is stopped, so the run can go on and report the failure.
  if (!answered) TerminateThread(reader, 1);
  CloseHandle(reader);
  EXPECT_TRUE(answered) << "a message sent by another thread was answered during the run";
  EXPECT_STREQ(r.text, L"BUSY.TXT");
  hooks.RequestEnd();
  return Status::Ok();
}

// A message posted before the run must still be in the queue afterwards. PeekMessageW with
// PM_REMOVE both checks for it and takes it out.
TEST_F(Window, RunKeepsAnsweringSentMessagesAndLeavesTheQueueAlone) {
  ScopedValue run(RunExtraction, BusyRun);
  Open();
  PostMessageW(F().Handle(), WM_APP + 7, 1, 2);
  F().TicTimer(F().Tic);
  MSG m;
  EXPECT_TRUE(PeekMessageW(&m, F().Handle(), WM_APP + 7, WM_APP + 7, PM_REMOVE))
      << "the posted message is still waiting";
  EXPECT_TRUE(Application.Terminated());
}

}  // namespace

namespace {

// The folder is the temp path plus PathText::kCapacity more characters, so it can never fit.
// DestinationFolder has to report the overflow instead of handing back a shortened path.
TEST_F(Window, FolderTooLongForAPathIsNeverCutShort) {
  StoreNoneMarker(g_trailer, TrailerField::Password);
  Open();
  std::wstring folder = TempDir() + std::wstring(PathText::kCapacity, L'x');
  F().rep->SetText(folder.c_str());
  PathText out;
  F().DestinationFolder(out);
  EXPECT_TRUE(out.Overflowed());
  F().Button1Click(nullptr);  // creates nothing, the run will fail on its first file
  // Nothing was created at the path cut to MAX_PATH − 1 characters either.
  EXPECT_EQ(GetFileAttributesW(folder.substr(0, MAX_PATH - 1).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

namespace {

// Once the panel covers the idle view, none of the four commands shows a box, starts Extract
// again, opens the about box or ends the program.
TEST_F(Window, CommandsAnswerOnlyInTheIdleView) {
  StoreNoneMarker(g_trailer, TrailerField::Password);
  Open();
  F().bwebClick(nullptr);  // no web address: the button is hidden, its key does nothing
  EXPECT_TRUE(g_boxes.texts.empty());
  F().Button1Click(nullptr);
  ASSERT_TRUE(F().panel->Visible());
  // The timer is stopped so that no run begins. The check at the end then shows whether Extract
  // turned it on again.
  F().Tic->SetEnabled(false);
  for (auto click : {&Tfextract::Button1Click, &Tfextract::Button2Click, &Tfextract::bwebClick,
                     &Tfextract::bproposClick})
    (F().*click)(nullptr);
  EXPECT_TRUE(g_boxes.texts.empty());
  EXPECT_FALSE(F().Tic->Enabled()) << "Extract did not run again";
  EXPECT_FALSE(IsWindowVisible(about->Handle()));
  EXPECT_FALSE(Application.Terminated());
}

// Keys through the program's own loop, as a keyboard gives them to the control with the focus.
void PressKey(UINT message, WPARAM key) {
  // Bit 29 of lParam is the context code that marks Alt as held for WM_SYSCHAR, as a real Alt+key
  // press would set it.
  MSG m = {GetFocus(), message, key, message == WM_SYSCHAR ? 1 << 29 : 0, 0, {}};
  // Dispatched through the application's own loop, so the form's dialog key handling sees the key.
  Application.DispatchOne(m);
}

TEST_F(Window, EnterEscapeMnemonicsAndTabAsADialogHasThem) {
  StoreNoneMarker(g_trailer, TrailerField::Password);
  Plain(TrailerField::RunCommand, "setup.exe");
  g_trailer.ShowOptions = 1;
  Open();
  SetForegroundWindow(F().Handle());
  SetFocus(F().rep->Handle());
  // Tab in reading order: the left column, then the buttons from the top.
  const HWND order[] = {F().cexec->Handle(), F().Button1->Handle(), F().Button2->Handle(),
                        F().bpropos->Handle(), F().rep->Handle()};  // WEB is hidden
  // Five Tab presses from the folder box visit each control in order and return to the folder box.
  for (HWND want : order) {
    PressKey(WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(GetFocus(), want);
  }
  // The labels' mnemonics: "Extract &to :" goes to the folder box, "&after" ticks the box.
  SetFocus(F().Button2->Handle());
  PressKey(WM_SYSCHAR, 't');
  EXPECT_EQ(GetFocus(), F().rep->Handle()) << GetDlgCtrlID(GetFocus());
  // With the record's command and ShowOptions set, the box starts ticked, so Alt+a unticks it.
  PressKey(WM_SYSCHAR, 'a');
  EXPECT_FALSE(F().cexec->Checked());
  SetFocus(F().rep->Handle());
  // Esc is Cancel; Enter in the folder box is Extract.
  g_boxes.confirmAnswer = IDNO;
  // Esc asks the same confirmation as Cancel. Answering No leaves the window open for the Enter
  // step.
  PressKey(WM_KEYDOWN, VK_ESCAPE);
  ASSERT_EQ(g_boxes.texts.size(), 1u);
  EXPECT_EQ(g_boxes.texts[0], L"Close this archive ?");
  SetFocus(F().rep->Handle());
  // The password is the none marker, so Enter in the folder box starts Extract with no box and
  // shows the panel.
  PressKey(WM_KEYDOWN, VK_RETURN);
  ASSERT_TRUE(F().panel->Visible());
  F().Tic->SetEnabled(false);
  // The working view covers the idle view: nothing under it takes the focus or a key.
  for (TWinControl* c : {static_cast<TWinControl*>(F().rep), static_cast<TWinControl*>(F().cexec),
                         static_cast<TWinControl*>(F().bpropos)})
    EXPECT_FALSE(IsWindowEnabled(c->Handle())) << c->Name();
  // Moving the focus forward finds no control to land on while the idle view is covered.
  for (int i = 0; i < 4; ++i) {
    F().SelectNext(true);
    EXPECT_TRUE(GetFocus() == nullptr || GetFocus() == F().Handle());
  }
  // Alt+b and Esc both do nothing now: no box is added and the about box stays hidden.
  PressKey(WM_SYSCHAR, 'b');
  PressKey(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(g_boxes.texts.size(), 1u);
  EXPECT_FALSE(IsWindowVisible(about->Handle()));
  EXPECT_TRUE(F().cexec->Checked() == false) << "its state stays as the user left it";
}

// A run-after command longer than its label ends in "..." instead of being cut mid-letter.
TEST_F(Window, LongRunAfterCommandEndsInAnEllipsis) {
  Plain(TrailerField::RunCommand, "a-program-name-far-too-long-for-its-label-setup-tool.exe");
  g_trailer.ShowOptions = 1;
  Open();
  HWND comm = F().comm->Handle();
  // Only the ellipsis bits of the style are compared, so other static styles do not matter.
  EXPECT_EQ(GetWindowLongW(comm, GWL_STYLE) & SS_ELLIPSISMASK, SS_ENDELLIPSIS);
  RECT r;
  GetClientRect(comm, &r);
  EXPECT_EQ(r.right - r.left, 113) << "the label keeps its width";
  SIZE text = {};
  HDC dc = GetDC(comm);
  // The text is measured with the label's own font, as the label would draw it.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(comm, WM_GETFONT, 0, 0)));
  std::wstring caption = Text(F().comm);
  GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  SelectObject(dc, old);
  ReleaseDC(comm, dc);
  // Confirms that the text is really wider than the label, so the ellipsis style is actually
  // needed.
  EXPECT_GT(text.cx, 113) << "the case needs the ellipsis";
}

// The about box names no web address but the archive's own; its notice fits its two lines.
TEST_F(Window, AboutBoxShowsOnlyTheArchivesOwnAddress) {
  // An empty record and an address with no scheme: the label shows the stored text as it is, or
  // nothing at all.
  for (const char* address : {"", "www.contoso.com"}) {
    SCOPED_TRACE(address);
    if (*address) Plain(TrailerField::WebAddress, address);
    Open();
    F().bproposClick(nullptr);
    // The address is widened byte by byte; the test addresses are plain ASCII.
    EXPECT_EQ(Text(about->Label3), std::wstring(address, address + strlen(address)));
    TearDown();
    SetUp();
  }
  Open();
  HWND notice = about->Label1->Handle();
  wchar_t text[128];
  GetWindowTextW(notice, text, 128);
  RECT r;
  GetClientRect(notice, &r);
  RECT need = r;
  HDC dc = GetDC(notice);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(notice, WM_GETFONT, 0, 0)));
  // DT_CALCRECT only measures. It grows need to the height the word-wrapped, centred text takes at
  // the label's width.
  DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(notice, dc);
  EXPECT_LE(need.bottom - need.top, 2 * tm.tmHeight) << "two lines, no more";
  EXPECT_LE(need.bottom - need.top, r.bottom - r.top);
}

// The about box: Enter and Esc close it, and the focus goes back where it was.
TEST_F(Window, AboutBoxClosesByKeyAndGivesTheFocusBack) {
  // Each key gets a fresh pair of windows, with the focus placed on Cancel before the about box
  // opens.
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    Open();
    SetForegroundWindow(F().Handle());
    SetFocus(F().Button2->Handle());
    F().bproposClick(nullptr);
    ASSERT_TRUE(IsWindowVisible(about->Handle()));
    // The about box takes activation while it is shown. After the key it gives activation back to
    // the main window and the focus back to Cancel.
    EXPECT_EQ(GetActiveWindow(), about->Handle());
    PressKey(WM_KEYDOWN, key);
    EXPECT_FALSE(IsWindowVisible(about->Handle())) << key;
    EXPECT_EQ(GetActiveWindow(), F().Handle()) << key;
    EXPECT_EQ(GetFocus(), F().Button2->Handle()) << key;
    TearDown();
    SetUp();
  }
}

}  // namespace

namespace {

// One press, one action: answering "&Non" ends the matter, no second confirmation follows.
TEST_F(Window, OnePressOfCancelAsksOnce) {
  Open();
  g_boxes.confirmAnswer = IDNO;
  // BM_CLICK makes the button click itself once, so exactly one confirmation must appear.
  SendMessageW(F().Button2->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(g_boxes.kinds.size(), 1u);
  EXPECT_FALSE(Application.Terminated());
}

}  // namespace
