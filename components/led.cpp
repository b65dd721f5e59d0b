#include "components/led.h"

#include <oleacc.h>

namespace {

// The picture every lamp draws from: 2 columns (unlit, lit) x 4 rows (red, green, yellow,
// disabled) of 12 x 13 cells. Loaded by the first lamp, freed by the last.
struct TLEDBitmap {
  HBITMAP picture = nullptr;
  TList lamps;
  TColor transparent = 0;

  TLEDBitmap() {
    picture = static_cast<HBITMAP>(
        LoadImageW(MainInstance(), L"LED_PICS", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!picture) return;
    BITMAP info = {};
    GetObjectW(picture, sizeof info, &info);
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) {
      HGDIOBJ old = SelectObject(dc, picture);
      transparent = GetPixel(dc, 0, info.bmHeight - 1) | clPaletteRelative;
      SelectObject(dc, old);
      DeleteDC(dc);
    }
  }
  ~TLEDBitmap() {
    if (picture) DeleteObject(picture);
  }
  TLEDBitmap(const TLEDBitmap&) = delete;
  TLEDBitmap& operator=(const TLEDBitmap&) = delete;
};

TLEDBitmap* shared = nullptr;

}  // namespace

HBITMAP TLED::SharedPicture() { return shared ? shared->picture : nullptr; }

TLED::TLED(TComponent* owner)
    : TCustomControl(owner), Accessible(ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_READONLY) {
  if (!shared) shared = new TLEDBitmap;
  shared->lamps.Add(this);
  ControlStyle |= csOpaque | csDoubleClicks | csFixedWidth | csFixedHeight;
}

TLED::~TLED() {
  if (shared) {
    shared->lamps.Remove(this);
    if (shared->lamps.Count() == 0) {
      delete shared;
      shared = nullptr;
    }
  }
}

void TLED::SetBounds(int left, int top, int, int) {
  TCustomControl::SetBounds(left, top, lampW_, lampH_);
}

void TLED::Changed() {
  // Drawn at once (UpdateWindow paints at once, not through the queue): the program's thread
  // may be busy and handle no message for a while.
  Repaint();
  OnChangeState(this);
}

void TLED::SetLit(bool value) {
  lit_ = value;
  Accessible.SetState(hwnd_, STATE_SYSTEM_READONLY | (value ? STATE_SYSTEM_CHECKED : 0));
}

void TLED::ChangeLit(bool value) {
  if (value == lit_) return;
  SetLit(value);
  if (Designing())
    Invalidate();
  else
    Changed();
}

void TLED::ChangeColor(TLEDColor value) {
  if (value == ledColor_) return;
  ledColor_ = value;
  if (Designing())
    Invalidate();
  else
    Changed();
}

bool TLED::Toggle() {
  SetLit(!lit_);
  Changed();
  return lit_;
}

TLEDColor TLED::NextColor() {
  ledColor_ = ledColor_ == lcRed ? lcGreen : ledColor_ == lcGreen ? lcYellow : lcRed;
  Changed();
  return ledColor_;
}

void TLED::WndProc(TMessage& m) {
  if (Accessible.Answer(hwnd_, m)) return;
  if (m.Msg == CM_ENABLEDCHANGED) {
    OnChangeState(this);
  } else if (m.Msg == CM_DPICHANGED) {
    lampW_ = MulDiv(kWidth, static_cast<int>(m.WParam), 96);
    lampH_ = MulDiv(kHeight, static_cast<int>(m.WParam), 96);
    SetBounds(Left(), Top(), 0, 0);
  }
  // The cell's background and the inside of the disabled lamp show the lamp's colour, which
  // follows its parent's.
  TCustomControl::WndProc(m);
}

void TLED::DrawLamp() {
  if (Enabled())
    PaintCell(lit_ ? 1 : 0, static_cast<int>(ledColor_));
  else
    PaintCell(0, 3);
}

void TLED::PaintCell(int column, int row) {
  if (!shared || !shared->picture) return;
  RECT source = {kWidth * column, kHeight * row, kWidth * column + kWidth, kHeight * row + kHeight};
  RECT dest = {0, 0, Width(), Height()};
  Canvas().BrushCopy(dest, shared->picture, source, shared->transparent);
}
