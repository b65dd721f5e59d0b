// Tests of lumo.exe that change the prefix's browser registration or use real input (xdotool);
// CTest runs them one at a time.
#include "lumo_fixture.h"

using namespace lumo::e2e;

namespace {

// The prefix's browser registration is changed, and restored after each test.
class Browser : public BrowserTest {};

TEST_F(Browser, OpensTheAddressInTheRegisteredBrowser) {
  std::wstring browser = CopyRecorder(dir + L"\\browser.exe");
  for (auto* k : kKeys) ASSERT_TRUE(SetClassesValue(k, L"\"" + browser + L"\" \"%1\""));
  ArchiveSpec spec = ThreeFiles();
  spec.webAddress = "http://example.com/lumo";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Press(L"&WEB");
  auto log = WaitLog(dir + L"\\browser.log");
  ASSERT_TRUE(log) << "no browser started: " << Why() << " folder: " << Listing(dir)
                   << " http: " << Narrow(GetClassesValue(kKeys[0]).value_or(L"(none)"));
  EXPECT_NE(log->find("http://example.com/lumo"), std::string::npos) << *log;
  EXPECT_TRUE(Dialogs(p->id()).empty()) << Why();
  EXPECT_TRUE(Visible(Button(L"&Extract")));  // the window stays as it was
  CloseByCaptionButton(main);
  ExpectEnd(0);
  // One press, one start: the close came after the press, so every start it made is made; once
  // no browser runs any more, each has written its lines.
  EXPECT_TRUE(WaitUntil([&] { return !ProgramRunning(L"browser.exe"); }));
  log = ReadBytes(dir + L"\\browser.log");
  ASSERT_TRUE(log);
  size_t starts = 0;
  for (size_t at = log->find("cmd: "); at != std::string::npos; at = log->find("cmd: ", at + 1))
    ++starts;
  EXPECT_EQ(starts, 1u) << *log;
}

TEST_F(Browser, NoBrowserRegisteredShowsTheErrorAndKeepsTheWindow) {
  for (auto* k : kKeys) ASSERT_TRUE(DeleteClassesKey(k));
  ArchiveSpec spec = ThreeFiles();
  spec.webAddress = "http://example.com/lumo";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Press(L"&WEB");
  Dialog box = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Cannot execute the WEB explorer !");
  EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
  Shot("web-no-browser");
  Answer(box, L"OK");
  EXPECT_TRUE(p->Running());
  EXPECT_TRUE(Visible(Button(L"&Extract")));
  CloseByCaptionButton(main);
  ExpectEnd(0);
}

// ---- Real input ---------------------------------------------------------------------------

// Runs xdotool (a Unix program, started by Wine). Wine cannot wait for it, so callers poll
// for the effect.
void Xdotool(const std::wstring& args) {
  std::wstring cmd = L"/usr/bin/xdotool " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

// Keys go to the focus of the foreground window, which its program sets when it handles the
// activation: wait for both before typing (an emulated program takes its time).
void Foreground(HWND hwnd) {
  SetForegroundWindow(hwnd);
  DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  ASSERT_TRUE(WaitUntil([&] {
    return GetForegroundWindow() == hwnd && GetGUIThreadInfo(thread, &gui) &&
           gui.hwndActive == hwnd && (gui.hwndFocus == hwnd || IsChild(hwnd, gui.hwndFocus));
  })) << "not active with the focus: "
      << Narrow(Text(GetForegroundWindow())) << " focus " << Narrow(ClassOf(gui.hwndFocus));
}

using RealInput = LumoTest;

TEST_F(RealInput, DraggingTheFrameLeavesTheWindowAt355By168) {
  ASSERT_NO_FATAL_FAILURE(Start(ThreeFiles()));
  // First a drag by the caption bar, which must move the window: proof that drags arrive.
  RECT before = WindowRect(main);
  int cx = before.left + 60, cy = before.top + GetSystemMetrics(SM_CYFRAME) + 6;
  Xdotool(L"mousemove " + std::to_wstring(cx) + L" " + std::to_wstring(cy) +
          L" mousedown 1 mousemove " + std::to_wstring(cx - 100) + L" " + std::to_wstring(cy - 80) +
          L" mouseup 1");
  ASSERT_TRUE(WaitUntil([&] { return WindowRect(main).left == before.left - 100; }))
      << "the caption drag did not move the window: " << WindowRect(main).left;
  RECT r = WindowRect(main);
  int x = r.right - 2, y = r.bottom - 2;  // the bottom-right corner of the frame
  // The window itself says the point is its sizing corner, so the drag below is a resize.
  DWORD_PTR hit = 0;
  SendMessageTimeoutW(main, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL,
                      static_cast<UINT>(Scaled(Millis(5000)).count()), &hit);
  EXPECT_EQ(hit, static_cast<DWORD_PTR>(HTBOTTOMRIGHT));
  Xdotool(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y));
  ASSERT_TRUE(WaitUntil([&] {
    POINT c;
    return GetCursorPos(&c) && c.x == x && c.y == y;
  }));
  Xdotool(L"mousedown 1 mousemove " + std::to_wstring(x + 150) + L" " + std::to_wstring(y + 120) +
          L" mouseup 1");
  // The drag is over once the pointer has been released far from the corner.
  EXPECT_TRUE(WaitUntil([&] {
    POINT c;
    GetCursorPos(&c);
    return c.x == x + 150 && c.y == y + 120 && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  })) << "xdotool did not move the pointer";
  EXPECT_TRUE(WaitUntil([&] {
    RECT w = WindowRect(main);
    return w.right - w.left == 355 && w.bottom - w.top == 168;
  }));
  CloseByCaptionButton(main);
  ExpectEnd(0);
}

TEST_F(RealInput, AboutBoxCloseButtonClickedWithTheMouse) {
  ASSERT_NO_FATAL_FAILURE(Start(ThreeFiles()));
  Press(L"A&bout");
  HWND about = WaitTop(p->id(), LUMO_CLASS_ABOUT, LUMO_ABOUT_CAPTION);
  ASSERT_TRUE(about) << Why();
  // The close button sits at the right end of the caption bar.
  RECT r = WindowRect(about);
  int cy = GetSystemMetrics(SM_CYCAPTION), frame = GetSystemMetrics(SM_CYFIXEDFRAME);
  int x = r.right - frame - cy / 2 - 2, y = r.top + frame + cy / 2;
  Xdotool(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" click 1");
  EXPECT_TRUE(WaitGone(about)) << "about box still shown";
  EXPECT_TRUE(p->Running());
  // Alt+C is the Cancel button's accelerator: the confirmation box comes up.
  ASSERT_NO_FATAL_FAILURE(Foreground(main));
  Xdotool(L"key alt+c");
  Dialog box = ExpectBox(LUMO_BOX_CONFIRM_CAPTION, L"Close this archive ?");
  Xdotool(L"key Escape");  // Esc answers "&Non"
  EXPECT_TRUE(WaitGone(box.hwnd));
  EXPECT_TRUE(p->Running());
  CloseByCaptionButton(main);
  ExpectEnd(0);
}

TEST_F(RealInput, PasswordTypedOnTheKeyboardAndEnterAccepts) {
  ArchiveSpec spec = ThreeFiles();
  spec.password = "Key board";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Press(L"&Extract");
  auto box = WaitDialog(p->id(), LUMO_BOX_PASSWORD_CAPTION);
  ASSERT_TRUE(box) << Why();
  HWND edit = FindControl(box->hwnd, LUMO_ID_BOX_ENTRY);
  ASSERT_TRUE(edit) << Why();
  ASSERT_NO_FATAL_FAILURE(Foreground(box->hwnd));
  Xdotool(L"type --delay 30 \"Key board\"");
  ASSERT_TRUE(WaitUntil([&] { return Text(edit).size() == 9; })) << Narrow(Text(edit));
  Xdotool(L"key Return");  // "OK" is the default button
  ExpectEnd(0);
  ExpectFile(dir + L"\\ten.txt", std::string(10000, 'x'));
}

}  // namespace
