// The working view as it is painted: what the user reads beside the animated icon.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "components/anifile.h"
#include "tests/support/box_hook.h"
#include "tests/support/scoped.h"
#include "tests/ui/program_windows.h"
#include "toolkit/application.h"
#include "toolkit/msgbox.h"
#include "ui/ufabout.h"
#include "ui/ugui.h"

using namespace lumo;

namespace {

// Empties the given trailer and reports success; the fixture hands it to ScopedValue together with
// ReadTrailer, so the program windows are built with an empty settings trailer.
Status ReadEmptyTrailer(SettingsTrailer& t) {
  ClearTrailer(t);
  return Status::Ok();
}

// Handed to ScopedBoxHook as the answer to box requests: it returns IDOK whatever the request
// holds.
int AnswerOk(TBoxRequest&) { return IDOK; }

class WorkingView : public testing::Test {
 protected:
  // The windows are built in SetUp, after boxes_ and trailer_ are in place, and reset in TearDown,
  // so they are gone before those two members are destroyed with the fixture.
  void SetUp() override { windows_.emplace(); }
  void TearDown() override { windows_.reset(); }

 private:
  lumo::test::ScopedBoxHook boxes_{AnswerOk};
  lumo::test::ScopedValue<decltype(ReadTrailer)> trailer_{ReadTrailer, ReadEmptyTrailer};
  std::optional<lumo::test::ProgramWindows> windows_;
};

// Prints the raw COLORREF value as six hex digits, so the byte order is blue, green, red: RGB(255,
// 0, 0) prints as 0000ff.
std::string Hex(COLORREF c) {
  char s[16];
  snprintf(s, sizeof s, "%06lx", static_cast<unsigned long>(c));
  return s;
}

// The label painted alone into a bitmap is what the window must show in the label's place.
TEST_F(WorkingView, LabelBesideTheAnimationShowsWhole) {
  Tfextract& f = *fextract;
  f.panel->SetVisible(true);
  HWND form = f.Handle(), label = f.Label7->Handle();
  // RDW_UPDATENOW paints the form and every child before the call returns, so the pixels read
  // below are the finished picture.
  RedrawWindow(form, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(label, &r);
  // The RECT's two corners are passed as two POINTs and turned from screen into form client
  // coordinates.
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
  ASSERT_EQ(r.left, 56) << "the label keeps its place";
  RECT icon;
  GetWindowRect(f.ganim->Handle(), &icon);
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&icon), 2);
  ASSERT_EQ(icon.left, 16);
  // The icon spans columns 16 to 57, exclusive, and the label starts at 56, so the two overlap by
  // one column; the pixel comparison shows whether the icon's control hides any of the label.
  ASSERT_EQ(icon.right - icon.left, 41) << "the icon's control keeps its size, over the label";
  const int w = r.right - r.left, h = r.bottom - r.top;

  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all = {0, 0, w, h};
  // The panel's brush gives the bitmap the same background the label has on the form.
  FillRect(mem, &all, f.panel->Brush());
  SendMessageW(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT | PRF_ERASEBKGND);

  // The form's own surface, children included (no clipping of child windows).
  HDC dc = GetDCEx(form, nullptr, DCX_CACHE);
  int differ = 0, ink = 0, inkFirstColumns = 0;
  std::string first;
  // The bottom-right pixel is taken as the background colour; any other colour counts as ink.
  const COLORREF back = GetPixel(mem, w - 1, h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF want = GetPixel(mem, x, y), got = GetPixel(dc, r.left + x, r.top + y);
      if (want != back) {
        ++ink;
        // Ink in the first three columns shows that the text begins at the label's left edge.
        if (x < 3) ++inkFirstColumns;
      }
      // The post-increment is zero only on the first mismatch, so only that one is described.
      if (want != got && differ++ == 0)
        first = "at " + std::to_string(x) + "," + std::to_string(y) + " want " + Hex(want) +
                " got " + Hex(got);
    }
  // The DC, bitmap and memory DC are released before the assertions, which return early on
  // failure.
  ReleaseDC(form, dc);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ASSERT_GT(ink, 0) << "the label painted no text";
  ASSERT_GT(inkFirstColumns, 0) << "the first letter starts at the label's left edge";
  EXPECT_EQ(differ, 0) << "pixels of \"Extraction of file named :\" hidden; first " << first;
}

}  // namespace
