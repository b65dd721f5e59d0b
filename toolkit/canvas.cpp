/*
 * Converts toolkit colours to RGB and draws on a device context the canvas only borrows. FillRect,
 * DrawIcon and Draw do nothing without a context or with an empty graphic. BrushCopy copies the
 * source area into a 32-bit top-down DIB, swaps the transparent colour for the brush colour pixel
 * by pixel, then copies the result onto the context, either directly or with halftone scaling.
 */
#include "toolkit/canvas.h"

COLORREF ColorToRGB(TColor c) {
  // A system colour keeps its index in the low byte, so clBtnFace reads
  // GetSysColor(COLOR_BTNFACE). Any other value loses its top byte, which clears a
  // palette-relative mark such as 0x02000000.
  if ((c & 0xFF000000u) == clSystemColor) return GetSysColor(static_cast<int>(c & 0xFF));
  return c & 0x00FFFFFFu;
}

void TCanvas::FillRect(const RECT& r) {
  if (!dc_) return;
  // The brush is made from the current brush colour for this call only. If it cannot be made,
  // nothing is filled.
  HBRUSH b = CreateSolidBrush(ColorToRGB(brush_));
  if (!b) return;
  ::FillRect(dc_, &r, b);
  DeleteObject(b);
}

void TCanvas::DrawIcon(int x, int y, HICON icon, int size) {
  if (!dc_ || !icon) return;
  // With size 0, ::DrawIcon draws the icon at the system's standard icon size.
  if (size)
    DrawIconEx(dc_, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
  else
    ::DrawIcon(dc_, x, y, icon);
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->IsEmpty()) return;
  RECT r = {x, y, x + graphic->ImageWidth(), y + graphic->ImageHeight()};
  graphic->DrawTo(*this, r);
}

namespace {
// A 32-bit DIB pixel holds 0x00RRGGBB; a COLORREF holds 0x00BBGGRR.
uint32_t DibPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
}  // namespace

void TCanvas::BrushCopy(const RECT& dest, HBITMAP bitmap, const RECT& source, TColor transparent) {
  const int w = dest.right - dest.left, h = dest.bottom - dest.top;
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  if (!dc_ || !bitmap || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;

  // Work in a 32-bit copy of the source so that the replacement is exact whatever the screen
  // depth; a larger lamp (a higher DPI) is then scaled smoothly, over the replaced background.
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = sw;
  // A negative height makes the DIB top-down, so pixel (x, y) sits at p[y * sw + x].
  bi.bmiHeader.biHeight = -sh;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP work = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!work) return;
  HDC workDc = CreateCompatibleDC(dc_);
  HDC srcDc = CreateCompatibleDC(dc_);
  if (workDc && srcDc) {
    HGDIOBJ oldWork = SelectObject(workDc, work);
    HGDIOBJ oldSrc = SelectObject(srcDc, bitmap);
    BitBlt(workDc, 0, 0, sw, sh, srcDc, source.left, source.top, SRCCOPY);
    // GDI may batch the BitBlt, so the flush is needed before the copied pixels can be read
    // through `bits`.
    GdiFlush();
    const uint32_t from = DibPixel(ColorToRGB(transparent));
    const uint32_t to = DibPixel(ColorToRGB(brush_));
    uint32_t* p = static_cast<uint32_t*>(bits);
    // Only the colour bytes are compared, so the fourth byte of each pixel never affects the
    // match.
    for (int i = 0; i < sw * sh; ++i)
      if ((p[i] & 0x00FFFFFFu) == from) p[i] = to;
    // The colour is replaced before any scaling. HALFTONE then blends edge pixels with the brush
    // colour rather than with the transparent colour.
    if (w == sw && h == sh) {
      BitBlt(dc_, dest.left, dest.top, w, h, workDc, 0, 0, SRCCOPY);
    } else {
      const int mode = SetStretchBltMode(dc_, HALFTONE);
      StretchBlt(dc_, dest.left, dest.top, w, h, workDc, 0, 0, sw, sh, SRCCOPY);
      SetStretchBltMode(dc_, mode);
    }
    // Both bitmaps are selected out before their DCs are deleted. This leaves the caller's
    // `bitmap` usable and lets `work` be deleted.
    SelectObject(srcDc, oldSrc);
    SelectObject(workDc, oldWork);
  }
  if (srcDc) DeleteDC(srcDc);
  if (workDc) DeleteDC(workDc);
  DeleteObject(work);
}
