// Forms: top-level windows built from a table of controls.
//
// A table row gives a control's kind, name, control id, parent (a row before it, or the form),
// position and size in pixels, caption, hint, settings and tab order. Rows are created in table
// order, which is also their stacking order: a later control lies above an earlier one where
// they overlap; rows that overlap none lie in table order, the first on top, which is the order
// the system's keyboard and accessibility take (a label's mnemonic and name go to the control
// right after it). Tab moves through the rows that have a tab order, in that order. A control
// that a later visible row of the same parent covers wholly takes no input.
//
// Positions, sizes and the font are those of 96 dots per inch; the form scales them to the DPI
// of the monitor its window lies on when the window is made and whenever that DPI changes
// (WM_DPICHANGED). At 96 DPI nothing is changed.
#pragma once

#include <cstdint>

#include "toolkit/control.h"

enum TControlKind : uint8_t {
  ckLabel,
  ckEdit,
  ckButton,
  ckCheckBox,
  ckPanel,
  ckBevel,
  ckProgressBar,
  ckCustom,  // made by the form's CreateCustom (lamps, animated icons)
};

enum TSpecFlag : uint16_t {
  sfHidden = 1,
  sfWordWrap = 2,   // label: wraps within its width
  sfCentered = 4,   // label: centred
  sfChecked = 8,    // check box: ticked
  sfLeftText = 16,  // check box: text on the left, tick area at the right end
  sfNoTabStop = 32,
  sfTopLine = 64,       // bevel: a line along its top edge instead of a frame
  sfAutoSize = 128,     // label: one line, sized to its text
  sfDefault = 256,      // button: Enter presses it when the focus is on no other push button
  sfCancel = 512,       // button: Esc presses it
  sfEllipsis = 1024,    // label: one line, a text too long for it ends in "..."
  sfStatusLine = 2048,  // check box: read as static text, painted by the toolkit
  sfTaskbar = 4096,     // progress bar: shown on the task bar button too
};

struct TControlSpec {
  TControlKind Kind;
  int8_t Parent;    // index of the parent row, or -1 for the form
  int8_t TabOrder;  // -1: not in the tab order
  uint16_t Id;
  int16_t Left, Top, Width, Height;
  const char* Name;
  const wchar_t* Caption;
  const wchar_t* Hint;
  uint16_t Flags;
};

enum TBorderStyle : uint8_t { bsSizeable, bsDialog };

class TForm : public TCustomControl {
 public:
  // className: the window class of this form (other programs find the form by it).
  TForm(TComponent* owner, const wchar_t* className);
  ~TForm() override;

  TBorderStyle BorderStyle = bsSizeable;
  bool StayOnTop = false;
  TNotifyEvent OnShow;
  TNotifyEvent OnResize;
  // Close runs it when set (the program's main form ends the program there); without it, Close
  // hides the form.
  TNotifyEvent OnClose;

  // The window that owns the form's window (and carries the task bar button for it); set
  // before the window is made.
  void SetOwnerWindow(HWND owner) { ownerWindow_ = owner; }
  HWND OwnerWindow() const { return ownerWindow_; }
  // The form whose window this is, or nullptr for any other window.
  static TForm* OfWindow(HWND window);

  // Outer size, or (with SetClientSize) the size of the client area, at 96 DPI.
  void SetClientSize(int width, int height);
  // The outer size the form was given at 96 DPI, scaled to the window's DPI (once shown).
  int OuterWidth() const { return Scale(designW_); }
  int OuterHeight() const { return Scale(designH_); }
  // The DPI the form is laid out for, and a length of 96 DPI at that DPI.
  int Dpi() const { return dpi_; }
  int Scale(int v) const;
  void SetCaption(const wchar_t* text) { SetText(text); }

  // Makes the window, centred on the screen the first time (running OnShow before it
  // appears), shows it and brings it to the front.
  void Show();
  void Hide();
  // OnClose, or hides the form.
  void Close();

  // The tab order: focus to the next (or previous) control that is visible and enabled.
  void SelectNext(bool forward);
  // Hints: mouse messages for the form's controls pass through here.
  void RelayHint(MSG& msg);
  HWND HintWindow() const { return hint_; }

 protected:
  // Creates the controls of rows[0..count) into out[0..count).
  void Build(const TControlSpec* rows, int count, TControl** out);
  virtual TControl* CreateCustom(const TControlSpec& row) {
    (void)row;
    return nullptr;
  }
  void CreateParams(TCreateParams& p) override;
  void WndProc(TMessage& m) override;

 private:
  void Prepare();
  // Lays the form and its rows out for `dpi`.
  void ApplyDpi(int dpi);
  // Gives row i's control its bounds at the form's DPI.
  void PlaceRow(int i);
  void DMGetDefId(TMessage& m);
  void WMActivate(TMessage& m);
  // The window of a row that can take input now (visible, enabled, not covered), or nullptr.
  HWND Live(int row) const;
  bool TakesTab(int row) const;
  int NextInTabOrder(int row, bool forward) const;
  // Disables the windows that a later visible row covers, enables the others.
  void Cover();
  void Stack();
  const wchar_t* className_;
  const TControlSpec* rows_ = nullptr;
  TControl** controls_ = nullptr;
  int count_ = 0;
  int clientW_ = -1, clientH_ = -1;
  int designW_ = 0, designH_ = 0;  // the outer size at 96 DPI
  int dpi_ = 96;
  HFONT scaledFont_ = nullptr;  // the form's font at dpi_ once shown; owned
  bool prepared_ = false;
  int defaultRow_ = -1, cancelRow_ = -1;
  HWND ownerWindow_ = nullptr;
  HWND hint_ = nullptr;
  HWND focus_ = nullptr;  // the control that had the focus when the form was deactivated
};

// "MS Sans Serif", 8 points (height -11): the forms' font.
HFONT FormFont();
