// Standard controls over the system's own window classes: label, edit box, push button,
// check box. Each keeps its state while it has no window and hands it over when the window is
// made.
#pragma once

#include "toolkit/control.h"

enum TAlignment : unsigned char { taLeftJustify, taCenter };

// A label is a static window, so that other programs (and tests) can read its text.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* owner) : TWinControl(owner) {}
  bool WordWrap = false;
  TAlignment Alignment = taLeftJustify;
  // One line that takes the width and height of its text (otherwise the size stays as set).
  bool AutoSize = false;
  // One line: a text longer than the width ends in "..." instead of being cut mid-letter.
  bool Ellipsis = false;
  // The text changes at once on screen.
  void SetCaption(const wchar_t* text);

 protected:
  void CreateParams(TCreateParams& p) override;
  void HandleCreated() override { FitText(); }

 private:
  void FitText();
  void WndProc(TMessage& m) override;
};

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);

 protected:
  void CreateParams(TCreateParams& p) override;
};

// A push button. Its click comes from the button's own notification, once per press by mouse,
// keyboard or BM_CLICK; a check box is a button of another style and clicks the same way.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner) : TWinControl(owner) {}

 protected:
  void CreateParams(TCreateParams& p) override;
  void WndProc(TMessage& m) override;
};

class TCheckBox : public TButton {
 public:
  explicit TCheckBox(TComponent* owner) : TButton(owner) {}
  bool Checked();
  void SetChecked(bool on);
  // The text on the left, the tick area at the right end of the control.
  bool LeftText = false;
  bool TabStop = true;
  // A status line: a window of the static class, which assistive tools read as static text,
  // painted as a check box by PaintWindow from the start.
  bool StatusLine = false;
  // Changes the caption and paints it at once, also while the thread is busy. From the first
  // call on, the box paints itself (PaintWindow), so that a later repaint looks the same.
  void SetCaptionNow(const wchar_t* text);

 protected:
  void CreateParams(TCreateParams& p) override;
  void HandleCreated() override;
  bool PaintsItself() const override { return paintsItself_ || StatusLine; }
  void PaintWindow(HDC dc) override;

 private:
  bool checked_ = false;
  bool paintsItself_ = false;
};
