// The caption decoration: a gradient bar with the window's icon and title, active or not, painted
// on the window or into a memory bitmap.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/support/memory_bitmap.h"
#include "tests/support/pump.h"
#include "tests/win/toolkit/test_form.h"
#include "toolkit/caption.h"

using lumo::test::MemoryBitmap;
using lumo::test::PumpUntil;
using lumo::test::TestForm;

namespace {

// A pixel of the window's own surface, in window coordinates.
COLORREF WindowPixel(HWND w, int x, int y) {
  HDC dc = GetWindowDC(w);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

TEST(Caption, GradientWhetherActiveOrNot) {
  TestForm f(nullptr);
  TCaptionControl caption;
  f.Show();
  caption.Attach(f.Handle());
  RECT cap = TCaptionControl::CaptionRect(f.Handle());
  ASSERT_GT(cap.bottom, cap.top);
  int y = cap.bottom - 2;
  auto check = [&](bool active) {
    SCOPED_TRACE(active);
    caption.Paint(f.Handle(), active);
    COLORREF left = WindowPixel(f.Handle(), cap.left + 1, y);
    COLORREF mid = WindowPixel(f.Handle(), (cap.left + cap.right) / 2, y);
    COLORREF from = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    EXPECT_EQ(left, from);
    EXPECT_NE(mid, from) << "the colour changes along the bar";
  };
  check(true);
  // Another window takes the activation: the caption repaints as inactive, still a gradient.
  TestForm other(nullptr);
  other.SetBounds(0, 0, 100, 100);
  other.Show();
  PumpUntil([&] { return GetActiveWindow() == other.Handle(); }, 2000);
  check(false);
}

// The bar painted into a memory bitmap: the gradient from the scheme's first colour, the close
// button's place left to the system, nothing at all when the decoration is off.
TEST(Caption, PaintsIntoAGivenDeviceContext) {
  TestForm f(nullptr);
  f.Show();
  const COLORREF kBlank = RGB(1, 2, 3);
  const int w = 300, h = GetSystemMetrics(SM_CYCAPTION);
  const RECT cap = {0, 0, w, h};
  const int buttons = GetSystemMetrics(SM_CXSIZE) + 2;
  struct Case {
    const char* label;
    TCaptionGradient gradient;
    bool active, paints;
  } cases[] = {{"always, active", cgAlways, true, true},
               {"always, inactive", cgAlways, false, true},
               {"active only, active", cgActive, true, true},
               {"active only, inactive", cgActive, false, false},
               {"never", cgNever, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TCaptionControl caption;
    caption.CaptionGradient = c.gradient;
    MemoryBitmap bmp(w, h, kBlank);
    caption.PaintTo(f.Handle(), bmp.dc(), cap, c.active);
    COLORREF from = GetSysColor(c.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    COLORREF left = bmp.Pixel(0, h - 2), mid = bmp.Pixel(w / 2, h - 2);
    EXPECT_EQ(bmp.Pixel(w - buttons / 2, h / 2), kBlank) << "the close button is the system's";
    if (!c.paints) {
      EXPECT_EQ(left, kBlank);
      EXPECT_EQ(mid, kBlank);
      continue;
    }
    EXPECT_EQ(left, from);
    EXPECT_NE(mid, from) << "the colour changes along the bar";
    EXPECT_NE(mid, kBlank);
  }
}

}  // namespace
