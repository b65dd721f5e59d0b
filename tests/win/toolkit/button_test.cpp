// TButton and TCheckBox: one press is one action, whichever way it comes (mouse, keyboard,
// BM_CLICK), and a check box ticks once per press.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/support/host_window.h"
#include "tests/support/pump.h"
#include "tests/win/toolkit/test_form.h"
#include "toolkit/stdctrls.h"

using lumo::test::HostWindow;
using lumo::test::PumpUntil;
using lumo::test::TestForm;
using lumo::test::TextOf;

namespace {

enum class Way { kMouse, kMouseDoubleClick, kSpaceKey, kBmClick };

// Gives SCOPED_TRACE a readable name for each way; "?" is reached only for a value outside the
// enum.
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
  // Client coordinates (4, 4) lie inside the 80 by 25 control.
  const LPARAM at = MAKELPARAM(4, 4);
  switch (way) {
    case Way::kMouse:
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageW(h, WM_LBUTTONUP, 0, at);
      break;
    // The message sequence of a double click: the second press arrives as WM_LBUTTONDBLCLK, and
    // the cases expect it to count as a second press.
    case Way::kMouseDoubleClick:
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageW(h, WM_LBUTTONUP, 0, at);
      SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      SendMessageW(h, WM_LBUTTONUP, 0, at);
      break;
    case Way::kSpaceKey:
      // The control gets the focus before the keystroke is sent to it.
      SetFocus(h);
      SendMessageW(h, WM_KEYDOWN, VK_SPACE, 0x00390001);
      // The same lParam as the key-down, with bits 30 and 31 also set, as a key-up carries them.
      SendMessageW(h, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001u));
      break;
    case Way::kBmClick:
      SendMessageW(h, BM_CLICK, 0, 0);
      break;
  }
  // The predicate is true at once, so this dispatches what is queued in a single pass and returns.
  PumpUntil([] { return true; });  // whatever the press left in the queue
}

struct Case {
  const char* label;
  bool checkBox;
  Way way;
  int presses;  // handler calls expected
};

// Each way is tried on both control kinds; a double click expects two handler calls and leaves a
// check box unticked.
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
    // The capture-free lambda becomes a plain function, and the address of calls is the data
    // pointer it receives and increments.
    control->OnClick = TNotifyEvent([](void* n, TObject*) { ++*static_cast<int*>(n); }, &calls);
    // Reading Handle() here also makes sure a window exists to receive the presses.
    ASSERT_NE(control->Handle(), nullptr);
    Press(control->Handle(), c.way);
    EXPECT_EQ(calls, c.presses);
    if (box) {
      // Starting unticked, one press ticks the box and two untick it, so the state follows the
      // parity of presses.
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
  // Every way but the double click is tried, one after another, on the same disabled button.
  for (Way way : {Way::kMouse, Way::kSpaceKey, Way::kBmClick}) Press(button->Handle(), way);
  EXPECT_EQ(calls, 0);
}

// The check is set before the box has a window, and must still read true after the form shows it.
TEST(Button, CheckBoxKeepsItsStateWithoutAWindowAndShowsItAtOnce) {
  TComponent owner(nullptr);
  auto* box = new TCheckBox(&owner);
  box->SetChecked(true);
  TestForm f(nullptr);
  box->SetParent(&f);
  f.Show();
  EXPECT_TRUE(box->Checked());
  // The text must already be in the window when the call returns, with no messages pumped.
  box->SetCaptionNow(L"NAME.TXT");
  EXPECT_EQ(TextOf(box->Handle()), L"NAME.TXT");
  // The box is deleted explicitly while its parent form still exists.
  delete box;
}

}  // namespace
