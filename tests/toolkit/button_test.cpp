// TButton and TCheckBox: one press is one action, whichever way it comes (mouse, keyboard,
// BM_CLICK), and a check box ticks once per press.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "tests/support/host_window.h"
#include "tests/support/memory_bitmap.h"
#include "tests/support/pump.h"
#include "tests/toolkit/test_form.h"
#include "toolkit/stdctrls.h"

using lumo::test::HostWindow;
using lumo::test::PumpUntil;
using lumo::test::TestForm;
using lumo::test::TextOf;

namespace {

enum class Way { kMouse, kMouseDoubleClick, kSpaceKey, kBmClick };

const char* Name(Way w) {
  switch (w) {
    case Way::kMouse:
      return "mouse down and up";
    case Way::kMouseDoubleClick:
      return "double click (two presses)";
    case Way::kSpaceKey:
      return "space key";
    case Way::kBmClick:
      return "BM_CLICK";
  }
  return "?";
}

// Presses the control as a person (or another program) would, and lets it react.
void Press(HWND h, Way way) {
  const LPARAM at = MAKELPARAM(4, 4);
  switch (way) {
    case Way::kMouse:
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageW(h, WM_LBUTTONUP, 0, at);
      break;
    case Way::kMouseDoubleClick:
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageW(h, WM_LBUTTONUP, 0, at);
      SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      SendMessageW(h, WM_LBUTTONUP, 0, at);
      break;
    case Way::kSpaceKey:
      SetFocus(h);
      SendMessageW(h, WM_KEYDOWN, VK_SPACE, 0x00390001);
      SendMessageW(h, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001u));
      break;
    case Way::kBmClick:
      SendMessageW(h, BM_CLICK, 0, 0);
      break;
  }
  PumpUntil([] { return true; });  // whatever the press left in the queue
}

struct Case {
  const char* label;
  bool checkBox;
  Way way;
  int presses;  // handler calls expected
};

const Case kCases[] = {
    {"push button", false, Way::kMouse, 1},    {"push button", false, Way::kMouseDoubleClick, 2},
    {"push button", false, Way::kSpaceKey, 1}, {"push button", false, Way::kBmClick, 1},
    {"check box", true, Way::kMouse, 1},       {"check box", true, Way::kMouseDoubleClick, 2},
    {"check box", true, Way::kSpaceKey, 1},    {"check box", true, Way::kBmClick, 1},
};

TEST(Button, OnePressRunsTheClickHandlerOnce) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.label) + ", " + Name(c.way));
    TComponent owner(nullptr);
    auto* host = new HostWindow(&owner);
    TWinControl* control;
    TCheckBox* box = nullptr;
    if (c.checkBox)
      control = box = new TCheckBox(&owner);
    else
      control = new TButton(&owner);
    control->SetText(L"Press");
    control->SetBounds(10, 10, 80, 25);
    control->SetParent(host);
    int calls = 0;
    control->OnClick = TNotifyEvent([](void* n, TObject*) { ++*static_cast<int*>(n); }, &calls);
    ASSERT_NE(control->Handle(), nullptr);
    Press(control->Handle(), c.way);
    EXPECT_EQ(calls, c.presses);
    if (box) {
      EXPECT_EQ(box->Checked(), c.presses % 2 == 1) << "ticked once per press";
    }
  }
}

TEST(Button, ADisabledButtonDoesNothing) {
  TComponent owner(nullptr);
  auto* host = new HostWindow(&owner);
  auto* button = new TButton(&owner);
  button->SetBounds(10, 10, 80, 25);
  button->SetParent(host);
  int calls = 0;
  button->OnClick = TNotifyEvent([](void* n, TObject*) { ++*static_cast<int*>(n); }, &calls);
  button->SetEnabled(false);
  for (Way way : {Way::kMouse, Way::kSpaceKey, Way::kBmClick}) Press(button->Handle(), way);
  EXPECT_EQ(calls, 0);
}

TEST(Button, CheckBoxKeepsItsStateWithoutAWindowAndShowsItAtOnce) {
  TComponent owner(nullptr);
  auto* box = new TCheckBox(&owner);
  box->SetChecked(true);
  TestForm f(nullptr);
  box->SetParent(&f);
  f.Show();
  EXPECT_TRUE(box->Checked());
  box->SetCaptionNow(L"NAME.TXT");
  EXPECT_EQ(TextOf(box->Handle()), L"NAME.TXT");
  delete box;
}

// What the control's window shows now, without letting any message through.
std::vector<COLORREF> Shown(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  lumo::test::MemoryBitmap shot(r.right, r.bottom, RGB(1, 2, 3));
  HDC dc = GetDC(h);
  BitBlt(shot.dc(), 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  ReleaseDC(h, dc);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) pixels.push_back(shot.Pixel(x, y));
  return pixels;
}

// The status line of a run: each name is painted whole the moment it is set, over a longer one
// before it, with nothing left for a later paint (the thread is busy extracting).
TEST(Button, CaptionNowPaintsTheWholeNameAtOnce) {
  TestForm f(nullptr);
  auto* box = new TCheckBox(&f);
  box->SetBounds(8, 8, 260, 17);
  box->SetParent(&f);
  f.Show();
  PumpUntil([] { return false; }, 200);
  const wchar_t* names[] = {L"A_RATHER_LONG_NAME_OF_A_FILE.TXT", L"B.TXT", L"", L"C.TXT"};
  for (const wchar_t* name : names) {
    box->SetCaptionNow(name);
    RECT pending;
    EXPECT_FALSE(GetUpdateRect(box->Handle(), &pending, FALSE)) << "after " << name;
    const std::vector<COLORREF> now = Shown(box->Handle());
    EXPECT_EQ(TextOf(box->Handle()), name);
    wchar_t kept[64];
    EXPECT_EQ(box->GetText(kept, 64), static_cast<int>(wcslen(name)));
    RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(now == Shown(box->Handle())) << "what showed at once differs from a full paint, "
                                             << "after " << name;
  }
}

// The status line paints its caption itself from its first name on: it must look as the system
// paints a check box with the same text, so that nothing moves when the first name comes.
TEST(Button, CaptionNowLooksAsTheSystemPaintsTheBox) {
  struct Case {
    const char* label;
    bool leftText;
    const wchar_t* name;
  } cases[] = {
      {"text on the left", true, L"Archive validation...."},
      {"text on the left, short", true, L"B.TXT"},
      {"text on the left, wider than the box", true,
       L"A_NAME_FAR_TOO_LONG_FOR_THE_STATUS_LINE_OF_THIS_WINDOW.TXT"},
      {"text on the right", false, L"readme.txt"},
  };
  for (const Case& c : cases) {
    TestForm f(nullptr);
    auto* system = new TCheckBox(&f);
    auto* own = new TCheckBox(&f);
    for (TCheckBox* box : {system, own}) {
      box->LeftText = c.leftText;
      box->TabStop = false;
    }
    f.SetBounds(0, 0, 300, 260);  // the boxes below the form's own controls
    system->SetBounds(8, 170, 265, 17);
    own->SetBounds(8, 200, 265, 17);
    system->SetParent(&f);
    own->SetParent(&f);
    f.Show();
    system->SetText(c.name);
    own->SetCaptionNow(c.name);
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(Shown(system->Handle()) == Shown(own->Handle())) << c.label;
  }
}

}  // namespace
