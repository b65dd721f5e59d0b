// TLED: every visible state painted into a memory bitmap against the lamp pattern, immediate
// drawing on its window, the event rules, what assistive tools read of it and the shared
// picture's lifetime.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "components/led.h"
#include "tests/support/host_window.h"
#include "tests/support/memory_bitmap.h"
#include "tests/support/pump.h"

using lumo::test::HostWindow;
using lumo::test::MemoryBitmap;
using lumo::test::PumpFor;
using lumo::test::PumpUntil;

namespace {

// The same 12 by 13 lamp pattern the generator test checks in the picture; 'T' cells show the
// parent's colour.
const char* const kPattern[13] = {"TTTTGGGGTTTT", "TTGGKKKKGGTT", "TGTKBBBBKTGT", "TGKBBHHBBKWT",
                                  "GKBBHBBBBBGW", "GKBHBBBBBBGW", "GKBHBBBBBBGW", "GKBBBBBBBBGW",
                                  "GKBBBBBBBBGW", "TGKBBBBBBGWT", "TGTGBBBBGTWT", "TTWWGGGGWWTT",
                                  "TTTTWWWWTTTT"};

// The palette colours the lamp uses for bodies, highlights and the fixed outline.
const COLORREF kMaroon = RGB(128, 0, 0), kRed = RGB(255, 0, 0), kGreen = RGB(0, 128, 0),
               kLime = RGB(0, 255, 0), kOlive = RGB(128, 128, 0), kYellow = RGB(255, 255, 0),
               kWhite = RGB(255, 255, 255), kGrey = RGB(128, 128, 128), kBlack = RGB(0, 0, 0);

// The pixel the lamp must show at (x, y), with `back` for the background.
COLORREF Expected(int x, int y, COLORREF body, COLORREF highlight, COLORREF back) {
  // Any letter other than G, K, W, B or H, in practice 'T', is the background.
  switch (kPattern[y][x]) {
    case 'G':
      return kGrey;
    case 'K':
      return kBlack;
    case 'W':
      return kWhite;
    case 'B':
      return body;
    case 'H':
      return highlight;
    default:
      return back;
  }
}

// The fixture puts a 12 by 13 lamp at (10, 20) on a host of colour (200, 100, 50) and counts every
// OnChangeState call in `events`.
class LedTest : public ::testing::Test {
 public:
  void SetUp() override {
    host = new HostWindow(&owner);
    host->SetColor(RGB(200, 100, 50));
    led = new TLED(&owner);
    led->SetParent(host);
    led->SetBounds(10, 20, 12, 13);
    // The lambda captures nothing; the event passes &events back as its context pointer.
    led->OnChangeState = TNotifyEvent([](void* c, TObject*) { ++*static_cast<int*>(c); }, &events);
  }
  // Checks every pixel of the lamp painted at (x0, y0) of `bmp`.
  void ExpectLamp(const MemoryBitmap& bmp, int x0, int y0, COLORREF body, COLORREF highlight,
                  COLORREF back, const char* label) {
    // An ASSERT here only leaves this helper, so the calling test goes on to its next checks.
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 12; ++x) {
        COLORREF want = Expected(x, y, body, highlight, back);
        ASSERT_EQ(bmp.Pixel(x0 + x, y0 + y), want) << label << " at (" << x << ", " << y << ")";
      }
  }
  // The host's surface, the lamp's window included (a plain GetDC leaves child windows out).
  HDC SurfaceDC() { return GetDCEx(host->Handle(), nullptr, DCX_CACHE); }
  // Reads one pixel of the host in client coordinates; (15, 26) is lamp position (5, 6), a body
  // pixel of the pattern.
  COLORREF WindowPixel(int x, int y) {
    HDC dc = SurfaceDC();
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(host->Handle(), dc);
    return c;
  }
  TComponent owner{nullptr};
  HostWindow* host = nullptr;
  TLED* led = nullptr;
  int events = 0;
};

// Disabled lamps paint their body in the parent's colour, so they look hollow with only outline
// and white highlight.
TEST_F(LedTest, EveryStatePaintsItsCellWithTheParentColourBehind) {
  struct Case {
    const char* label;
    bool enabled, lit;
    TLEDColor color;
    COLORREF body, highlight;
  };
  const COLORREF back = RGB(200, 100, 50);
  const Case cases[] = {
      {"red unlit", true, false, lcRed, kMaroon, kRed},
      {"red lit", true, true, lcRed, kRed, kWhite},
      {"green unlit", true, false, lcGreen, kGreen, kLime},
      {"green lit", true, true, lcGreen, kLime, kWhite},
      {"yellow unlit", true, false, lcYellow, kOlive, kYellow},
      {"yellow lit", true, true, lcYellow, kYellow, kWhite},
      {"disabled, lit red", false, true, lcRed, back, kWhite},
      {"disabled, unlit yellow", false, false, lcYellow, back, kWhite},
  };
  for (const Case& c : cases) {
    led->SetEnabled(c.enabled);
    led->ChangeLit(c.lit);
    led->ChangeColor(c.color);
    // The bitmap is prefilled with (1, 2, 3), a colour the lamp never paints, so anything left
    // untouched is detectable.
    MemoryBitmap bmp(16, 16, RGB(1, 2, 3));
    led->PaintTo(bmp.dc(), 2, 1);
    ExpectLamp(bmp, 2, 1, c.body, c.highlight, back, c.label);
    // The lamp covers x 2 to 13 and y 1 to 13, so (14, 14) lies just outside it.
    EXPECT_EQ(bmp.Pixel(14, 14), RGB(1, 2, 3)) << c.label << ": nothing drawn outside the lamp";
  }
}

// The parent's colour is read when painting, not captured when the lamp was set up.
TEST_F(LedTest, ParentColourChangesReachTheBackgroundAndTheDisabledInside) {
  led->SetEnabled(false);
  host->SetColor(RGB(10, 20, 30));
  MemoryBitmap bmp(12, 13, RGB(1, 2, 3));
  led->PaintTo(bmp.dc(), 0, 0);
  ExpectLamp(bmp, 0, 0, RGB(10, 20, 30), kWhite, RGB(10, 20, 30),
             "after the parent's colour changed");
}

TEST_F(LedTest, ParentPaintsTheLampInItsPlace) {
  led->ChangeLit(true);
  MemoryBitmap bmp(60, 60, RGB(1, 2, 3));
  // The host paints its children at their own bounds, so the lamp lands at (10, 20).
  host->PaintTo(bmp.dc(), 0, 0);
  ExpectLamp(bmp, 10, 20, kRed, kWhite, RGB(200, 100, 50), "painted by its parent");
}

TEST_F(LedTest, ChangesDrawAtOnceWithoutAPaintMessage) {
  // Handle() creates the windows; pumping lets the first WM_PAINT run.
  host->Handle();
  PumpFor(100);  // the first paint
  EXPECT_EQ(WindowPixel(10 + 5, 20 + 6), kMaroon);
  led->ChangeLit(true);  // no message is handled between here and the read
  EXPECT_EQ(WindowPixel(10 + 5, 20 + 6), kRed);
  // Colours cycle red, green, yellow; from lit red the next is lit green, whose body is lime, and
  // Toggle then leaves an unlit green body.
  led->NextColor();
  EXPECT_EQ(WindowPixel(10 + 5, 20 + 6), kLime);
  led->Toggle();
  EXPECT_EQ(WindowPixel(10 + 5, 20 + 6), kGreen);
}

// Trace of the count: two toggles give 2; setting the current lit state and colour gives none;
// yellow gives 3; three NextColor calls (red, green, yellow) give 6.
TEST_F(LedTest, EventRules) {
  EXPECT_TRUE(led->Toggle());
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(led->Toggle());
  EXPECT_EQ(events, 2);
  led->ChangeLit(false);
  led->ChangeColor(lcRed);
  EXPECT_EQ(events, 2) << "a value equal to the current one is no change";
  led->ChangeColor(lcYellow);
  EXPECT_EQ(events, 3);
  EXPECT_EQ(led->NextColor(), lcRed);
  EXPECT_EQ(led->NextColor(), lcGreen);
  EXPECT_EQ(led->NextColor(), lcYellow);
  EXPECT_EQ(events, 6);
  led->SetEnabled(false);
  EXPECT_EQ(events, 7) << "Enabled changes are reported";
  led->ChangeLit(true);
  led->ChangeColor(lcGreen);
  EXPECT_EQ(events, 9) << "a disabled lamp still reports its changes";
  EXPECT_TRUE(led->Lit());
  EXPECT_EQ(led->Color(), lcGreen);
}

TEST_F(LedTest, SettingTheCurrentValueDoesNotRedraw) {
  host->Handle();
  PumpFor(100);
  // Paint over the lamp on the window: a redraw would bring the lamp back.
  HDC dc = SurfaceDC();
  // Covers exactly the lamp's bounds, x 10 to 21 and y 20 to 32 (right and bottom are exclusive).
  RECT r = {10, 20, 22, 33};
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &r, b);
  DeleteObject(b);
  ReleaseDC(host->Handle(), dc);
  // Both values equal the starting state (unlit red), so neither may repaint or report.
  led->ChangeLit(false);
  led->ChangeColor(lcRed);
  EXPECT_EQ(WindowPixel(15, 26), RGB(0, 0, 255));
  EXPECT_EQ(events, 0);
}

TEST_F(LedTest, EnabledChangeIsReportedBeforeTheLampIsRepainted) {
  host->Handle();
  PumpFor(100);
  struct Seen {
    LedTest* t;
    COLORREF atEvent = 0;
  } seen{this};
  led->OnChangeState = TNotifyEvent(
      [](void* c, TObject*) {
        auto* s = static_cast<Seen*>(c);
        s->atEvent = s->t->WindowPixel(15, 26);
      },
      &seen);
  led->SetEnabled(false);
  EXPECT_EQ(seen.atEvent, kMaroon) << "still the enabled picture when the event comes";
  // The hollow repaint arrives through a later paint message; the wait gives up after 3000 ms.
  PumpUntil([&] { return WindowPixel(15, 26) == RGB(200, 100, 50); }, 3000);
  EXPECT_EQ(WindowPixel(15, 26), RGB(200, 100, 50)) << "repainted hollow later";
}

// While the owner is designing, ChangeLit and ChangeColor neither report nor draw at once, while
// Toggle, NextColor and SetEnabled still report.
TEST_F(LedTest, DesignStateDefersDrawingAndSilencesPropertyWrites) {
  host->Handle();
  PumpFor(100);
  owner.SetDesigning(true);
  led->ChangeLit(true);
  led->ChangeColor(lcGreen);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(WindowPixel(15, 26), kMaroon) << "not drawn at once";
  PumpUntil([&] { return WindowPixel(15, 26) == kLime; }, 3000);
  EXPECT_EQ(WindowPixel(15, 26), kLime) << "painted later";
  led->Toggle();
  EXPECT_EQ(WindowPixel(15, 26), kGreen) << "Toggle draws at once even here";
  led->NextColor();
  led->SetEnabled(false);
  // One event each from Toggle, NextColor and SetEnabled; the two earlier property writes added
  // none.
  EXPECT_EQ(events, 3) << "Toggle, NextColor and Enabled still report";
}

TEST_F(LedTest, SizeIsFixedWhateverIsAsked) {
  struct Case {
    int l, t, w, h;
  };
  // Cases include an oversized, an empty and a negative-left, narrow-and-tall request; only the
  // position is taken.
  const Case cases[] = {{5, 6, 100, 100}, {0, 0, 0, 0}, {-3, 7, 1, 50}};
  for (const Case& c : cases) {
    led->SetBounds(c.l, c.t, c.w, c.h);
    EXPECT_EQ(led->Left(), c.l);
    EXPECT_EQ(led->Top(), c.t);
    EXPECT_EQ(led->Width(), 12);
    EXPECT_EQ(led->Height(), 13);
  }
  led->SetWidth(40);
  led->SetHeight(2);
  EXPECT_EQ(led->Width(), 12);
  EXPECT_EQ(led->Height(), 13);
}

// Allows 8 per channel because the scaled lamp is smoothed, so body pixels need not be exact.
bool Near(COLORREF a, COLORREF b) {
  return abs(GetRValue(a) - GetRValue(b)) <= 8 && abs(GetGValue(a) - GetGValue(b)) <= 8 &&
         abs(GetBValue(a) - GetBValue(b)) <= 8;
}

// At a higher DPI of its form the lamp is its cell scaled (smoothly, over the parent's colour);
// back at 96 DPI it is the cell pixel for pixel again.
TEST_F(LedTest, FollowsTheDpiOfItsForm) {
  const COLORREF back = RGB(200, 100, 50), blank = RGB(1, 2, 3);
  led->ChangeColor(lcYellow);
  led->ChangeLit(true);
  // Sizes are 12 and 13 scaled by dpi / 96 and rounded, e.g. 13 × 144 / 96 = 19.5 gives 20.
  const struct { int dpi, w, h; } cases[] = {{120, 15, 16}, {144, 18, 20}, {192, 24, 26}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    // Each case first asks for 12 by 13 again; the DPI change then scales the size and keeps the
    // position.
    led->SetBounds(10, 20, 12, 13);
    led->Perform(CM_DPICHANGED, c.dpi);
    EXPECT_EQ(led->Left(), 10);
    EXPECT_EQ(led->Top(), 20);
    EXPECT_EQ(led->Width(), c.w);
    EXPECT_EQ(led->Height(), c.h);
    led->SetBounds(3, 4, 12, 13);
    EXPECT_EQ(led->Width(), c.w) << "the scaled size stays whatever is asked";
    MemoryBitmap bmp(40, 40, blank);
    led->PaintTo(bmp.dc(), 1, 1);
    EXPECT_EQ(bmp.Pixel(1, 1), back) << "a corner is the parent's colour";
    // Samples pattern column 6, row 8, a body pixel; e.g. at 144 DPI this is (1 + 9, 1 + 12).
    const COLORREF body = bmp.Pixel(1 + c.w / 2, 1 + c.h * 8 / 13);
    EXPECT_TRUE(Near(body, kYellow)) << "the lit body, got " << std::hex << body;
    // The pixel just past the bottom-right corner of the scaled lamp must keep the prefill.
    EXPECT_EQ(bmp.Pixel(1 + c.w, 1 + c.h), blank) << "nothing drawn outside the lamp";
  }
  led->Perform(CM_DPICHANGED, 96);
  EXPECT_EQ(led->Width(), 12);
  EXPECT_EQ(led->Height(), 13);
  MemoryBitmap bmp(16, 16, blank);
  led->PaintTo(bmp.dc(), 2, 1);
  ExpectLamp(bmp, 2, 1, kYellow, kWhite, back, "back at 96 DPI");
}

// Defined here: the import library hands out the address of a thunk under that name.
constexpr IID kIAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Windows the state-change hook reported for their own client object.
std::vector<HWND> g_changed;

void CALLBACK StateChanged(HWINEVENTHOOK, DWORD, HWND h, LONG object, LONG child, DWORD, DWORD) {
  if (object == OBJID_CLIENT && child == CHILDID_SELF) g_changed.push_back(h);
}

// Assistive tools read the lamp as a read-only check box with the name it is given, checked
// while lit, and hear of each change of Lit (also while designing); a change of colour or of
// nothing says nothing. The lamp takes no part in the tab order.
TEST_F(LedTest, ToolsReadALampAsAReadOnlyCheckBoxCheckedWhileLit) {
  // COM must be initialised on this thread before ObjectFromLresult and the IAccessible calls.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  led->Accessible.Name = L"Extraction finished.";
  const HWND h = led->Handle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetParent(h), host->Handle());
  EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP);
  IAccessible* acc = nullptr;
  // The lamp answers WM_GETOBJECT for its client object with an LRESULT that ObjectFromLresult
  // turns into an IAccessible pointer.
  LRESULT r = SendMessageW(h, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  ASSERT_TRUE(SUCCEEDED(ObjectFromLresult(r, kIAccessible, 0, reinterpret_cast<void**>(&acc))));
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  EXPECT_EQ(acc->get_accName(self, &name), S_OK);
  EXPECT_STREQ(name, L"Extraction finished.");
  SysFreeString(name);
  VARIANT v;
  VariantInit(&v);
  acc->get_accRole(self, &v);
  EXPECT_EQ(v.lVal, ROLE_SYSTEM_CHECKBUTTON);

  g_changed.clear();
  // An out-of-context hook on this process delivers events through this thread's message queue, so
  // they are only seen while messages are pumped.
  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, nullptr, StateChanged,
                      GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_TRUE(hook);
  // `heard` is the running total of announcements for the lamp after each step: a repeat of the
  // lit state and a colour change add none.
  const struct {
    const char* label;
    void (*act)(TLED*);
    bool checked;
    long heard;
  } steps[] = {
      {"unlit", [](TLED*) {}, false, 0},
      {"lit", [](TLED* l) { l->ChangeLit(true); }, true, 1},
      {"lit again", [](TLED* l) { l->ChangeLit(true); }, true, 1},
      {"next colour", [](TLED* l) { l->NextColor(); }, true, 1},
      {"toggled", [](TLED* l) { l->Toggle(); }, false, 2},
      {"lit while designing",
       [](TLED* l) {
         l->Owner()->SetDesigning(true);
         l->ChangeLit(true);
         l->Owner()->SetDesigning(false);
       },
       true, 3},
  };
  for (const auto& s : steps) {
    s.act(led);
    auto heard = [&] { return std::count(g_changed.begin(), g_changed.end(), h); };
    // Waits for one announcement more than expected, so an extra one would be caught; normally
    // this runs out its 300 ms.
    PumpUntil([&] { return heard() >= s.heard + 1; }, 300);
    EXPECT_EQ(heard(), s.heard) << s.label;
    VariantInit(&v);
    EXPECT_EQ(acc->get_accState(self, &v), S_OK);
    // The state is always read-only, with checked added while lit.
    EXPECT_EQ(v.lVal, STATE_SYSTEM_READONLY | (s.checked ? STATE_SYSTEM_CHECKED : 0)) << s.label;
  }
  UnhookWinEvent(hook);
  acc->Release();
  CoUninitialize();
}

TEST(Led, SharedPictureLivesFromTheFirstLampToTheLast) {
  // No lamp exists yet, so no shared picture is loaded.
  ASSERT_EQ(TLED::SharedPicture(), nullptr);
  auto* a = new TLED(nullptr);
  HBITMAP picture = TLED::SharedPicture();
  ASSERT_NE(picture, nullptr) << "LED_PICS is loaded from the module";
  BITMAP info = {};
  GetObjectW(picture, sizeof info, &info);
  // 24 by 52 matches the generated picture of 2 by 4 lamp cells.
  EXPECT_EQ(info.bmWidth, 24);
  EXPECT_EQ(info.bmHeight, 52);
  auto* b = new TLED(nullptr);
  EXPECT_EQ(TLED::SharedPicture(), picture) << "one picture for every lamp";
  delete a;
  EXPECT_EQ(TLED::SharedPicture(), picture);
  delete b;
  EXPECT_EQ(TLED::SharedPicture(), nullptr) << "freed with the last lamp";
  auto* c = new TLED(nullptr);
  EXPECT_NE(TLED::SharedPicture(), nullptr) << "loaded again";
  delete c;
}

// Without a parent nothing is drawn, but the lit state is kept and both changes still raise the
// event.
TEST(Led, ALampWithoutParentStoresItsStateAndReports) {
  TLED led(nullptr);
  int events = 0;
  led.OnChangeState = TNotifyEvent([](void* c, TObject*) { ++*static_cast<int*>(c); }, &events);
  led.ChangeLit(true);
  EXPECT_TRUE(led.Lit());
  EXPECT_TRUE(led.Toggle() == false);
  EXPECT_EQ(events, 2);
}

}  // namespace
