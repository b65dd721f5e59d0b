// Forms built from tables: classes, ids, texts, font, position, stacking and tab order, and
// controls that keep their state until their window exists.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/support/memory_bitmap.h"
#include "tests/toolkit/test_form.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"
#include "toolkit/stdctrls.h"

using lumo::test::kRowCount;
using lumo::test::kRows;
using lumo::test::MemoryBitmap;
using lumo::test::TestForm;
using lumo::test::TextOf;

namespace {

TEST(Forms, TableGivesClassesIdsTextsFontAndCentre) {
  TestForm f(nullptr);
  f.Show();
  HWND h = f.Handle();
  wchar_t cls[64];
  GetClassNameW(h, cls, 64);
  EXPECT_STREQ(cls, L"TTestForm");
  EXPECT_EQ(f.shows, 1);
  EXPECT_FALSE(f.visibleAtShow) << "OnShow runs before the window appears";
  struct Row {
    int id;
    const wchar_t* cls;
    const wchar_t* text;
  } rows[] = {{11, L"Static", L"A label that wraps over two lines"},
              {12, L"Edit", L"C:\\X"},
              {13, L"Button", L"&One"},
              {15, L"Button", L"Tick"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    HWND c = GetDlgItem(h, r.id);
    ASSERT_NE(c, nullptr);
    GetClassNameW(c, cls, 64);
    EXPECT_EQ(_wcsicmp(cls, r.cls), 0) << cls;
    EXPECT_EQ(TextOf(c), r.text);
    auto font = reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0));
    LOGFONTW lf = {};
    ASSERT_TRUE(GetObjectW(font, sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
  }
  RECT r;
  GetWindowRect(GetDlgItem(h, 13), &r);
  MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.right - r.left, 57);
  EXPECT_EQ(r.bottom - r.top, 25);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 260);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 260) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 160) / 2);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 14)));
  EXPECT_EQ(SendMessageW(GetDlgItem(h, 15), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(f.HintWindow(), TTM_GETTOOLCOUNT, 0, 0), 2) << "two rows have hints";
  EXPECT_EQ(GetParent(f.H(8)), f.H(6)) << "the progress bar lies on the panel";
  f.Show();
  EXPECT_EQ(f.shows, 1) << "OnShow runs once";
}

// Where rows overlap, the later lies above; the rest keep table order from the top, so that a
// label lies right before the control it names (the order mnemonics and screen readers take).
TEST(Forms, LaterRowsLieAboveEarlierOnesTheRestInTableOrder) {
  TestForm f(nullptr);
  f.Show();
  // Walk the stacking order from the top: the panel (over every row) first.
  std::vector<int> ids;
  for (HWND c = GetWindow(f.Handle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    ids.push_back(GetDlgCtrlID(c));
  EXPECT_EQ(ids, (std::vector<int>{17, 11, 12, 13, 14, 15, 16}));
}

TEST(Forms, TabFollowsTheTableSkippingHiddenControls) {
  TestForm f(nullptr);
  f.Show();
  SetFocus(f.H(1));
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    f.SelectNext(true);
    seen.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(seen, (std::vector<int>{13, 15, 16, 12})) << "b2 is hidden";
  f.SelectNext(false);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 16);
}

// A form is one of the toolkit's own windows: WM_PRINTCLIENT (and so a memory bitmap) paints its
// background and its windowless controls, as WM_PAINT does on screen.
TEST(Forms, PaintLikeTheToolkitsOwnWindows) {
  TestForm f(nullptr);
  auto* bevel = new TBevel(&f);
  bevel->SetBounds(150, 100, 40, 30);
  bevel->SetParent(&f);
  f.Show();
  const COLORREF kBlank = RGB(1, 2, 3);
  MemoryBitmap bmp(200, 140, kBlank);
  SendMessageW(f.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(bmp.dc()),
               PRF_CLIENT | PRF_ERASEBKGND);
  EXPECT_EQ(bmp.Pixel(195, 5), GetSysColor(COLOR_BTNFACE)) << "the form's colour";
  EXPECT_EQ(bmp.Pixel(150, 115), GetSysColor(COLOR_BTNSHADOW)) << "the bevel's etched edge";
  EXPECT_EQ(bmp.Pixel(170, 115), GetSysColor(COLOR_BTNFACE)) << "inside the bevel";
}

RECT ChildRect(HWND form, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LONG FontHeight(HWND control) {
  LOGFONTW lf = {};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  return lf.lfHeight;
}

// Moved to a monitor of another scale, the form lays its rows out again at that DPI (edges
// scaled, so that what touches at 96 DPI still touches), with the font at the scaled size, in
// the place the system suggests; back at 96 DPI every control is where it was.
TEST(Forms, DpiChangeScalesRowsFontAndWindowAndComesBackExactly) {
  TestForm f(nullptr);
  f.Show();
  HWND h = f.Handle();
  ASSERT_EQ(f.Dpi(), 96) << "the test display runs at 96 DPI";
  RECT before[kRowCount];
  RECT window;
  GetWindowRect(h, &window);
  for (int i = 0; i < kRowCount; ++i)
    if (f.controls[i]->IsWindowed()) before[i] = ChildRect(GetParent(f.H(i)), f.H(i));
  const struct {
    int dpi;
    LONG font;
  } cases[] = {{120, -14}, {144, -17}, {192, -22}, {96, -11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    RECT suggested = {10, 20, 10 + MulDiv(260, c.dpi, 96), 20 + MulDiv(160, c.dpi, 96)};
    SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(f.Dpi(), c.dpi);
    RECT got;
    GetWindowRect(h, &got);
    EXPECT_EQ(got.left, 10);
    EXPECT_EQ(got.right - got.left, MulDiv(260, c.dpi, 96));
    EXPECT_EQ(got.bottom - got.top, MulDiv(160, c.dpi, 96));
    for (int i = 0; i < kRowCount; ++i) {
      if (!f.controls[i]->IsWindowed()) continue;
      SCOPED_TRACE(kRows[i].Name);
      const TControlSpec& row = kRows[i];
      RECT r = ChildRect(GetParent(f.H(i)), f.H(i));
      EXPECT_EQ(r.left, MulDiv(row.Left, c.dpi, 96));
      EXPECT_EQ(r.top, MulDiv(row.Top, c.dpi, 96));
      EXPECT_EQ(r.right, MulDiv(row.Left + row.Width, c.dpi, 96));
      EXPECT_EQ(r.bottom, MulDiv(row.Top + row.Height, c.dpi, 96));
      if (row.Kind != ckPanel && row.Kind != ckProgressBar) EXPECT_EQ(FontHeight(f.H(i)), c.font);
    }
  }
  for (int i = 0; i < kRowCount; ++i) {
    if (!f.controls[i]->IsWindowed()) continue;
    RECT r = ChildRect(GetParent(f.H(i)), f.H(i));
    EXPECT_TRUE(EqualRect(&r, &before[i])) << kRows[i].Name;
  }
  EXPECT_EQ(f.OuterWidth(), 260);
  EXPECT_EQ(f.OuterHeight(), 160);
}

}  // namespace
