// Colours, a canvas over a device context, and the base of drawable images.
#pragma once

#include <windows.h>

#include <cstdint>

#include "toolkit/component.h"

// 0x00BBGGRR, or 0x800000nn for system colour nn (GetSysColor index).
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = 0x80000000u;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
// Marks a colour as palette-relative (as a colour read from a paletted picture is); drawing
// ignores the mark.
constexpr TColor clPaletteRelative = 0x02000000u;

COLORREF ColorToRGB(TColor c);

class TCanvas;

// An image that can draw itself on a canvas (the animated icon derives from it).
class TGraphic : public TObject {
 public:
  virtual void DrawTo(TCanvas& canvas, const RECT& rect) = 0;
  virtual bool IsEmpty() const { return true; }
  virtual int ImageWidth() const { return 0; }
  virtual int ImageHeight() const { return 0; }
};

// Draws on a device context it does not own. The brush colour stays with the canvas when
// the context changes (a graphic control gets a new one for each paint).
class TCanvas {
 public:
  HDC Handle() const { return dc_; }
  void SetHandle(HDC dc) { dc_ = dc; }

  TColor BrushColor() const { return brush_; }
  void SetBrushColor(TColor c) { brush_ = c; }

  // Fills with the brush colour.
  void FillRect(const RECT& r);
  // Draws an icon with its top-left corner at (x, y): at its standard size, or `size` square.
  void DrawIcon(int x, int y, HICON icon, int size = 0);
  // Draws a graphic at (x, y) at its own size; an empty one draws nothing.
  void Draw(int x, int y, TGraphic* graphic);
  // Copies `source` of `bitmap` onto `dest` (scaled smoothly if the sizes differ), every pixel
  // of colour `transparent` replaced by the brush colour.
  void BrushCopy(const RECT& dest, HBITMAP bitmap, const RECT& source, TColor transparent);

 private:
  HDC dc_ = nullptr;
  TColor brush_ = clWhite;
};
