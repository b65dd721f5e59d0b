// TLED: a 12 x 13 lamp in three colours, lit, unlit or disabled, drawn from one picture
// shared by every lamp. A window of its own, so that assistive tools can ask it what it is: a
// read-only check box, checked while lit, named by Accessible.Name (the label beside it). It
// takes no focus and is in no tab order.
//
// Resource the program's .rc must hold (by name, in the program's own module):
//   LED_PICS BITMAP "led_pics.bmp"      (resources/led_pics.bmp, made by tools/gen-ledpics)
// The .bmp file is the 14-byte file header followed by the 728 bytes of the resource (40-byte
// header, 16-colour palette, 4-bit rows bottom-up); the resource compiler drops the file header.
#pragma once

#include "toolkit/accessible.h"
#include "toolkit/control.h"

enum TLEDColor : uint8_t { lcRed, lcGreen, lcYellow };

class TLED : public TCustomControl {
 public:
  static constexpr int kWidth = 12;
  static constexpr int kHeight = 13;

  explicit TLED(TComponent* owner);
  ~TLED() override;

  bool Lit() const { return lit_; }
  virtual void ChangeLit(bool value);
  TLEDColor Color() const { return ledColor_; }
  virtual void ChangeColor(TLEDColor value);
  // Inverts Lit; returns the new value.
  virtual bool Toggle();
  // Red, green, yellow, red...; returns the new colour.
  virtual TLEDColor NextColor();

  // Raised with the lamp as sender after each change of state it reports.
  TNotifyEvent OnChangeState;
  // What assistive tools read; changes of Lit are announced to them.
  TAccessibility Accessible;

  // The lamp keeps its size (the cell's, scaled to its form's DPI): only the position is taken.
  void SetBounds(int left, int top, int width, int height) override;
  void WndProc(TMessage& m) override;

  // The shared picture, while at least one lamp exists (for tests).
  static HBITMAP SharedPicture();

 protected:
  void Paint() override { DrawLamp(); }
  void DrawLamp();

 private:
  void SetLit(bool value);
  void Changed();
  void PaintCell(int column, int row);

  bool lit_ = false;
  TLEDColor ledColor_ = lcRed;
  // The lamp's size on screen: the picture's cell at the DPI of its form.
  int lampW_ = kWidth, lampH_ = kHeight;
};
