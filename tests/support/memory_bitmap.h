// A 32-bit memory bitmap to paint controls into and read their pixels back.
#pragma once

#include <windows.h>

namespace lumo::test {

// Owns a memory DC and a 32-bit DIB section selected into it, filled with `fill`, so a control can
// paint into dc() and each pixel can be read back from bits_.
class MemoryBitmap {
 public:
  MemoryBitmap(int w, int h, COLORREF fill) : w_(w), h_(h) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so row 0 is the top row and Pixel can index y * w_
    // + x directly.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    bmp_ = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bmp_);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r = {0, 0, w, h};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  ~MemoryBitmap() {
    // The bitmap is put back out of the DC before it is deleted, because GDI does not free a
    // bitmap that is still selected.
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
  HDC dc() const { return dc_; }
  COLORREF Pixel(int x, int y) const {
    // Flushes batched GDI drawing so it reaches bits_ before the read.
    GdiFlush();
    unsigned v = static_cast<const unsigned*>(bits_)[y * w_ + x];
    // BI_RGB pixels are stored blue, green, red, so red is bits 16-23 of the value; 0x00FF8000
    // gives RGB(255, 128, 0).
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
  void* bits_ = nullptr;
};

}  // namespace lumo::test
