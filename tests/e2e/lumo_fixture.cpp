/*
 * Implements the fixture that the lumo.exe tests share. SetUp gives each test its own folder.
 * Start builds an archive there and hands it to StartProgram, which launches the program, waits
 * for its main window and looks up the four controls that Watch and the checks read. Watch samples
 * a run until it ends or shows a box, ExpectBox and Answer deal with that box, and ExpectEnd
 * collects the exit code. Free helpers judge lamp colours, supply a three-file spec, edit default
 * values under HKEY_CLASSES_ROOT and wait for the recorder's log.
 */
#include "lumo_fixture.h"

#include <commctrl.h>

#include <thread>

namespace lumo::e2e {

void LumoTest::SetUp() { dir = TestFolder(); }

void LumoTest::Start(const ArchiveSpec& spec, const std::wstring& cwd) {
  archive = BuildArchive(spec, dir);
  // HasFailure is true for any failure recorded so far, so a failed build stops here instead of
  // starting a missing program.
  ASSERT_FALSE(HasFailure());
  // An empty title means waiting for the default caption.
  std::wstring title = spec.title.empty() ? LUMO_DEFAULT_CAPTION : Widen(spec.title);
  StartProgram(archive.program, cwd.empty() ? dir : cwd, title.c_str());
}

// The ASSERTs below return only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void LumoTest::StartProgram(const std::wstring& program, const std::wstring& cwd,
                            const wchar_t* caption) {
  DWORD err = 0;
  p = Process::Start(program, L"", cwd, &err);
  ASSERT_TRUE(p) << "cannot start " << Narrow(program) << ": " << err;
  main = WaitTop(p->id(), LUMO_CLASS_MAIN, caption);
  ASSERT_TRUE(main) << "no window \"" << Narrow(caption) << "\": " << Why();
  rep = FindControl(main, LUMO_ID_REP);
  status = FindControl(main, LUMO_ID_FICH);
  bar = FindControl(main, LUMO_ID_JAUGE);
  cexec = FindControl(main, LUMO_ID_CEXEC);
  // All four controls must exist, since Watch and the tests read them without checking.
  ASSERT_TRUE(rep && status && bar && cexec) << Why();
}

HWND LumoTest::Button(const wchar_t* text) const { return FindControl(main, L"Button", text); }

void LumoTest::Press(const wchar_t* text) {
  HWND b = Button(text);
  // A button that exists but is hidden, for example on the other view, fails the test instead of
  // being clicked.
  ASSERT_TRUE(b && Visible(b)) << Narrow(text) << ": " << Why();
  Click(b);
}

// Polls about every 2 ms for up to 60 scaled seconds. A status caption or progress value is
// recorded only when it differs from the last one recorded: positions 0,0,40,40,100 become
// {0,40,100}.
RunSeen LumoTest::Watch() {
  RunSeen seen;
  if (!p) return seen;
  auto end = Clock::now() + Scaled(std::chrono::seconds(60));
  while (Clock::now() < end) {
    // Whether the program is running and whether a box is up are sampled before the controls are
    // read, so the readings taken just before the break are still recorded.
    bool running = p->Running();
    bool box = !Dialogs(p->id()).empty();
    std::wstring s = Text(status);
    // -1 marks a progress bar that no longer exists, and it is never recorded.
    int pos = IsWindow(bar) ? ProgressPos(bar) : -1;
    if (IsWindow(status) && !s.empty() && (seen.status.empty() || seen.status.back() != s))
      seen.status.push_back(s);
    if (pos >= 0 && IsWindow(bar) && (seen.progress.empty() || seen.progress.back() != pos))
      seen.progress.push_back(pos);
    if (!running || box) break;
    std::this_thread::sleep_for(Millis(2));
  }
  return seen;
}

Dialog LumoTest::ExpectBox(const wchar_t* caption, const wchar_t* text) {
  auto box = WaitDialog(p->id(), caption);
  EXPECT_TRUE(box) << "no box \"" << Narrow(caption) << "\": " << Why();
  // The failure is already recorded; an empty Dialog is returned so the caller can carry on.
  if (!box) return {};
  EXPECT_EQ(Narrow(box->text), Narrow(text));
  return *box;
}

void LumoTest::Answer(const Dialog& box, const wchar_t* button) {
  // The e2e:: qualifier is needed because the member Press hides the namespace function of the
  // same name.
  ASSERT_TRUE(e2e::Press(box, button)) << "no button " << Narrow(button) << ": " << Why();
  EXPECT_TRUE(WaitGone(box.hwnd)) << Why();
}

void LumoTest::ExpectEnd(DWORD code) {
  ASSERT_TRUE(p);
  // got starts at 0xFFFFFFFF so it cannot match an expected 0 by accident.
  DWORD got = 0xFFFFFFFF;
  ASSERT_TRUE(p->WaitExit(kWait, &got)) << "still running: " << Why();
  EXPECT_EQ(got, code);
}

COLORREF LumoTest::Lamp(int which) const {
  // Both lamps are 12 x 13 at y 104 of the working panel, which fills the client area from 0,0.
  int x = which == 1 ? 24 : 184;
  return ScreenMean(main, RECT{x + 4, 108, x + 9, 113});  // the middle of the round lamp
}

void LumoTest::ExpectFile(const std::wstring& path, const std::string& data) {
  auto got = ReadBytes(path);
  ASSERT_TRUE(got) << "missing " << Narrow(path);
  // Sizes are compared first so a length mismatch shows both numbers; the content check names only
  // the path.
  EXPECT_EQ(got->size(), data.size()) << Narrow(path);
  EXPECT_TRUE(*got == data) << Narrow(path) << " differs";
}

bool LitYellow(COLORREF c) {
  return c != CLR_INVALID && GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 120;
}
bool LitGreen(COLORREF c) {
  return c != CLR_INVALID && GetGValue(c) > 200 && GetRValue(c) < 120 && GetBValue(c) < 120;
}
std::string Hex(COLORREF c) {
  char buf[32];
  // Formats the colour as decimal components, for example "rgb(255,200,0)".
  snprintf(buf, sizeof buf, "rgb(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

ArchiveSpec ThreeFiles() {
  ArchiveSpec s;
  s.title = "Lumo e2e";
  s.files = {{"C:\\src\\empty.txt", ""},
             {"C:\\src\\docs\\ten.txt", std::string(10000, 'x')},
             {"D:\\big\\noise.bin", Noise(200000, 1)}};
  return s;
}

// Creates the key if it is missing and sets its default value as REG_SZ.
bool SetClassesValue(const std::wstring& key, const std::wstring& value) {
  HKEY k;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG r = RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  return r == ERROR_SUCCESS;
}

std::optional<std::wstring> GetClassesValue(const std::wstring& key) {
  wchar_t buf[2048];
  DWORD size = sizeof buf;
  // RRF_NOEXPAND returns a REG_EXPAND_SZ as stored. A value longer than the 2048-character buffer
  // fails and yields nullopt.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr,
                   RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buf,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buf);
}

bool DeleteClassesKey(const std::wstring& key) {
  LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  // A key that is already gone counts as deleted, so cleanup can run more than once.
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

std::wstring CopyRecorder(const std::wstring& path) {
  EXPECT_TRUE(CopyFileW(BuiltProgram(L"e2e-recorder.exe").c_str(), path.c_str(), FALSE))
      << Narrow(path);
  return path;
}

std::optional<std::string> WaitLog(const std::wstring& logPath) {
  std::optional<std::string> log;
  // The result of WaitUntil is not checked. On a timeout the last read is returned, which may be
  // nullopt or a log without "cwd: ".
  WaitUntil([&] {
    log = ReadBytes(logPath);
    return log && log->find("cwd: ") != std::string::npos;
  });
  return log;
}

}  // namespace lumo::e2e
