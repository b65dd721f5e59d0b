// Forms for the toolkit's tests: one built from a table with a row of every kind, and an empty
// one.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/forms.h"

namespace lumo::test {

inline std::wstring TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring s(n + 1, L'\0');
  s.resize(GetWindowTextW(h, s.data(), n + 1));
  return s;
}

// An empty form of its own class; one that stays on top has a dialog frame, as the about box.
class SimpleForm : public TForm {
 public:
  SimpleForm(const wchar_t* cls, const wchar_t* caption, bool stayOnTop) : TForm(nullptr, cls) {
    BorderStyle = stayOnTop ? bsDialog : bsSizeable;
    StayOnTop = stayOnTop;
    SetBounds(0, 0, 300, 160);
    SetCaption(caption);
  }
};

inline const TControlSpec kRows[] = {
    {ckLabel, -1, -1, 11, 8, 8, 100, 30, "lab", L"A label that wraps over two lines", nullptr,
     sfWordWrap},
    {ckEdit, -1, 0, 12, 8, 40, 100, 21, "ed", L"C:\\X", nullptr, 0},
    {ckButton, -1, 1, 13, 120, 8, 57, 25, "b1", L"&One", L"First button", 0},
    {ckButton, -1, 2, 14, 120, 40, 57, 25, "b2", L"&Two", L"Second button", sfHidden},
    {ckCheckBox, -1, 3, 15, 8, 70, 100, 17, "chk", L"Tick", nullptr, sfChecked},
    {ckButton, -1, 4, 16, 120, 70, 57, 25, "b3", L"T&hree", nullptr, 0},
    {ckPanel, -1, -1, 17, 0, 0, 200, 100, "pan", L"", nullptr, sfHidden},
    {ckBevel, 6, -1, 0, 4, 4, 50, 50, "bev", nullptr, nullptr, 0},
    {ckProgressBar, 6, -1, 18, 10, 60, 150, 17, "bar", nullptr, nullptr, 0},
};
inline constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

class TestForm : public TForm {
 public:
  explicit TestForm(TComponent* owner) : TForm(owner, L"TTestForm") {
    SetBounds(0, 0, 260, 160);
    SetCaption(L"Test form");
    Build(kRows, kRowCount, controls);
    OnShow = TNotifyEvent::Bind<&TestForm::Shown>(this);
  }
  void Shown(TObject*) {
    ++shows;
    visibleAtShow = IsWindowVisible(Handle()) != 0;
  }
  HWND H(int row) { return static_cast<TWinControl*>(controls[row])->Handle(); }
  TControl* controls[kRowCount];
  int shows = 0;
  bool visibleAtShow = true;
};

}  // namespace lumo::test
