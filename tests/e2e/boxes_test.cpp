// Boxes opened from the main window while the about box (which stays on top) is shown: each must
// come up above every window of the program, or it waits unseen beneath the about box while the
// main window takes no input. What lies at a point of the screen is asked: CTest runs these one
// at a time.
#include "lumo_fixture.h"

using namespace lumo::e2e;

namespace {

bool Topmost(HWND h) { return (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

int ZIndex(DWORD pid, HWND h) {
  std::vector<HWND> windows = TopWindows(pid);
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i] == h) return static_cast<int>(i);
  return -1;
}

// What the user sees at the middle of the box: the box itself (or one of its controls).
bool SeenAtItsMiddle(HWND box) {
  RECT r = WindowRect(box);
  POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  HWND h = WindowFromPoint(middle);
  return h && GetAncestor(h, GA_ROOT) == box;
}

using BoxesOverAbout = LumoTest;

TEST_F(BoxesOverAbout, EveryBoxComesUpAboveTheAboutBox) {
  ArchiveSpec spec = ThreeFiles();
  spec.password = "open sesame";
  spec.webAddress = "file:///C:/windows/notepad.exe";  // refused: the error box
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  Press(L"A&bout");
  HWND about = WaitTop(p->id(), LUMO_CLASS_ABOUT, LUMO_ABOUT_CAPTION);
  ASSERT_TRUE(about) << Why();
  ASSERT_TRUE(Topmost(about)) << "the about box stays on top";
  const struct {
    const char* label;
    const wchar_t* button;  // pressed in the main window, or null: the box follows the last one
    const wchar_t* caption;
    const wchar_t* text;
    const wchar_t* answer;
  } cases[] = {
      {"Cancel", L"&Cancel", LUMO_BOX_CONFIRM_CAPTION, L"Close this archive ?", L"&Non"},
      {"WEB", L"&WEB", LUMO_BOX_ERROR_CAPTION, L"Cannot execute the WEB explorer !", L"OK"},
      {"Extract", L"&Extract", LUMO_BOX_PASSWORD_CAPTION, L"Please enter the password :",
       L"Annuler"},
      {"rejected password", nullptr, LUMO_BOX_ERROR_CAPTION, L"Sorry, incorrect password !", L"OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.button) Press(c.button);
    Dialog box = ExpectBox(c.caption, c.text);
    ASSERT_TRUE(box.hwnd) << Why();
    EXPECT_TRUE(Topmost(box.hwnd)) << Why();
    EXPECT_TRUE(Visible(about)) << "the about box stays as it was";
    EXPECT_TRUE(Topmost(about));
    int boxAt = ZIndex(p->id(), box.hwnd), aboutAt = ZIndex(p->id(), about);
    EXPECT_GE(aboutAt, 0);
    EXPECT_LT(boxAt, aboutAt) << "the box lies beneath the about box: " << Why();
    EXPECT_LT(boxAt, ZIndex(p->id(), main));
    EXPECT_TRUE(SeenAtItsMiddle(box.hwnd)) << "the box is covered: " << Why();
    Answer(box, c.answer);
  }
  ExpectEnd(0);
}

}  // namespace
