// The caption decoration: a gradient bar with the window's icon and title, active or not, painted
// on the window or into a memory bitmap.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "tests/support/memory_bitmap.h"
#include "tests/support/pump.h"
#include "tests/toolkit/test_form.h"
#include "toolkit/caption.h"

using lumo::test::MemoryBitmap;
using lumo::test::PumpUntil;
using lumo::test::SimpleForm;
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

// ---- A long title, read across the whole bar ----

// Brightness as the W3C's old readability check weighs it (0..255).
int Brightness(COLORREF c) {
  return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
}

struct CaptionLook {
  int textStart, textEnd;        // columns that hold text pixels
  int worst = 256, worstX = -1;  // smallest brightness gap behind the text, and where
  int first = 0;                 // the gap at the start of the bar
};

CaptionLook Look(HWND w, COLORREF text) {
  RECT cap = TCaptionControl::CaptionRect(w);
  int right = cap.right - GetSystemMetrics(SM_CXSIZE) - 4;  // the close button is the system's
  HDC dc = GetWindowDC(w);
  CaptionLook look;
  look.textStart = look.textEnd = -1;
  for (int x = cap.left + 2; x < right; ++x) {
    for (int y = cap.top + 1; y < cap.bottom - 1; ++y)
      if (GetPixel(dc, x, y) == text) {
        if (look.textStart < 0) look.textStart = x;
        look.textEnd = x;
      }
  }
  for (int x = cap.left + 2; x < right; ++x) {
    int gap = std::abs(Brightness(GetPixel(dc, x, cap.top)) - Brightness(text));
    if (x == cap.left + 2) look.first = gap;
    if (x >= look.textStart && x <= look.textEnd && gap < look.worst) {
      look.worst = gap;
      look.worstX = x;
    }
  }
  ReleaseDC(w, dc);
  return look;
}

TEST(Caption, LongTitleReadsAcrossTheWholeBar) {
  SimpleForm f(L"TDisplayCaption", L"", false);
  f.SetBounds(0, 0, 420, 120);
  f.SetCaption(
      L"A long title that runs across the whole caption bar, from its first colour to its last one "
      L"and on past the end");
  TCaptionControl caption;
  f.Show();
  caption.Attach(f.Handle());
  RECT cap = TCaptionControl::CaptionRect(f.Handle());
  ASSERT_GT(cap.bottom, cap.top);
  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "inactive");
    SendMessageW(f.Handle(), WM_NCACTIVATE, active, 0);
    COLORREF text = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    CaptionLook look = Look(f.Handle(), text);
    ASSERT_GE(look.textStart, 0) << "no caption text found";
    EXPECT_GT(look.textEnd, cap.left + (cap.right - cap.left) * 3 / 4)
        << "the title reaches across";
    // Every column behind the text stands apart from the text at least as well as the scheme's
    // own caption colour does (or clearly enough, where that colour does better).
    int need = look.first < 125 ? look.first : 125;
    EXPECT_GE(look.worst, need - 2)
        << "at x=" << look.worstX << ", bar from " << cap.left << " to " << cap.right;
  }
}

}  // namespace
