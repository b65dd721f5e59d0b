// What the user sees of the toolkit, checked where a test can see it: boxes of any length and
// above every window of the program, the progress bar's positions, the caption bar's text.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/caption.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"
#include "toolkit/msgbox.h"

namespace {

template <class F>
bool PumpUntil(F done, int ms = 5000) {
  DWORD end = GetTickCount() + ms;
  while (!done()) {
    if (static_cast<int>(end - GetTickCount()) <= 0) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(5);
  }
  return true;
}

std::wstring TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring s(n + 1, L'\0');
  s.resize(GetWindowTextW(h, s.data(), n + 1));
  return s;
}

class Form : public TForm {
 public:
  Form(const wchar_t* cls, const wchar_t* caption, bool stayOnTop) : TForm(nullptr, cls) {
    BorderStyle = stayOnTop ? bsDialog : bsSizeable;
    StayOnTop = stayOnTop;
    SetBounds(0, 0, 300, 160);
    SetCaption(caption);
  }
};

// ---- A box as it comes up, seen from inside its modal loop ----

struct Seen {
  bool seen = false;
  std::wstring caption, text;
  std::vector<std::wstring> buttons;
  bool fitsScreen = false, textFits = false;
  bool topmost = false;
  std::vector<HWND> zorder;  // the thread's visible top-level windows, topmost first
  HWND box = nullptr;
};
Seen* g_seen = nullptr;

BOOL CALLBACK FindBox(HWND h, LPARAM out) {
  wchar_t cls[32];
  GetClassNameW(h, cls, 32);
  if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h)) {
    *reinterpret_cast<HWND*>(out) = h;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK LookAndAnswer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box || !g_seen || g_seen->seen) return;
  KillTimer(nullptr, id);
  Seen& s = *g_seen;
  s.seen = true;
  s.box = box;
  s.caption = TextOf(box);
  HWND text = GetDlgItem(box, kBoxTextId);
  s.text = TextOf(text);
  for (int b : {IDOK, IDYES, IDNO, IDCANCEL})
    if (HWND h = GetDlgItem(box, b); h && IsWindowVisible(h)) s.buttons.push_back(TextOf(h));
  RECT r, t;
  GetWindowRect(box, &r);
  GetWindowRect(text, &t);
  s.fitsScreen = r.left >= 0 && r.top >= 0 && r.right <= GetSystemMetrics(SM_CXSCREEN) &&
                 r.bottom <= GetSystemMetrics(SM_CYSCREEN);
  s.textFits = t.left >= r.left && t.right <= r.right && t.bottom <= r.bottom && t.bottom > t.top;
  s.topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsWindowVisible(h) && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId())
      s.zorder.push_back(h);
  int press = GetDlgItem(box, IDNO) ? IDNO : GetDlgItem(box, IDCANCEL) ? IDCANCEL : IDOK;
  PostMessageW(GetDlgItem(box, press), BM_CLICK, 0, 0);
}

Seen ShowSeen(TBoxKind kind, const wchar_t* text) {
  Seen s;
  g_seen = &s;
  SetTimer(nullptr, 0, 30, LookAndAnswer);
  TBoxRequest req;
  req.Kind = kind;
  req.Text = text;
  ShowBox(req);
  g_seen = nullptr;
  return s;
}

int IndexOf(const std::vector<HWND>& v, HWND h) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == h) return static_cast<int>(i);
  return -1;
}

// 2,000 characters of words of every length, and a last word to see that nothing is lost.
std::wstring LongText() {
  std::wstring s;
  for (int i = 0; s.size() < 1990; ++i)
    s += std::wstring(1 + i % 9, static_cast<wchar_t>(L'a' + i % 26)) + L' ';
  s.resize(1990);
  s += L" THE END.";
  s.resize(2000, L'!');
  return s;
}

TEST(Boxes, LongTextsKeepTheWholeTextAndTheirButtonsOnTheScreen) {
  const std::wstring words = LongText(), path = L"C:\\" + std::wstring(1997, L'x');
  std::wstring huge;
  for (int i = 0; i < 10; ++i) huge += words;
  ASSERT_EQ(words.size(), 2000u);
  ASSERT_EQ(path.size(), 2000u);
  const struct {
    const char* label;
    TBoxKind kind;
    const std::wstring& text;
    const wchar_t* caption;
    std::vector<std::wstring> buttons;
  } cases[] = {{"error, words", bkError, words, L"Erreur", {L"OK"}},
               {"confirmation, words", bkConfirmation, words, L"Confirmation", {L"&Oui", L"&Non"}},
               {"error, one long word", bkError, path, L"Erreur", {L"OK"}},
               {"error, taller than the screen", bkError, huge, L"Erreur", {L"OK"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::wstring& text = c.text;
    Seen s = ShowSeen(c.kind, text.c_str());
    ASSERT_TRUE(s.seen) << "no box came up";
    EXPECT_EQ(s.caption, c.caption);
    EXPECT_EQ(s.text.size(), text.size());
    EXPECT_TRUE(s.text == text) << "the text differs from what was asked";
    EXPECT_EQ(s.buttons, c.buttons);
    EXPECT_TRUE(s.fitsScreen);
    EXPECT_TRUE(s.textFits);
  }
}

TEST(Boxes, ShowAboveAFormThatStaysOnTop) {
  Form main(L"TDisplayMain", L"Main", false);
  Form onTop(L"TDisplayOnTop", L"About", true);
  main.Show();
  onTop.Show();
  SetActiveWindow(main.Handle());  // the command comes from the main window
  ASSERT_TRUE(GetWindowLongW(onTop.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  for (TBoxKind kind : {bkError, bkConfirmation, bkPassword}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Seen s = ShowSeen(kind, L"Above everything ?");
    ASSERT_TRUE(s.seen);
    EXPECT_TRUE(s.topmost) << "a box beneath a window that stays on top cannot be reached";
    int box = IndexOf(s.zorder, s.box), top = IndexOf(s.zorder, onTop.Handle());
    ASSERT_GE(top, 0);
    EXPECT_LT(box, top) << "the box lies above the form that stays on top";
    EXPECT_LT(box, IndexOf(s.zorder, main.Handle()));
  }
  EXPECT_TRUE(GetWindowLongW(onTop.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST)
      << "it still stays on top";
}

TEST(Boxes, StayOrdinaryWhenNoFormStaysOnTop) {
  Form main(L"TDisplayMain", L"Main", false);
  main.Show();
  Seen s = ShowSeen(bkConfirmation, L"Ordinary ?");
  ASSERT_TRUE(s.seen);
  EXPECT_FALSE(s.topmost) << "no reason to cover other programs' windows";
  EXPECT_LT(IndexOf(s.zorder, s.box), IndexOf(s.zorder, main.Handle()));
}

// ---- The progress bar ----

struct BarMessage {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  bool operator==(const BarMessage& o) const { return msg == o.msg && wp == o.wp && lp == o.lp; }
};
std::vector<BarMessage> g_bar;

LRESULT CALLBACK RecordBar(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == PBM_SETPOS || msg == PBM_SETRANGE32 || msg == PBM_SETRANGE || msg == PBM_DELTAPOS ||
      msg == PBM_STEPIT)
    g_bar.push_back({msg, wp, lp});
  return DefSubclassProc(h, msg, wp, lp);
}

std::string Print(const std::vector<BarMessage>& v) {
  std::string s;
  for (const BarMessage& m : v)
    s += (m.msg == PBM_SETPOS ? "pos " : m.msg == PBM_SETRANGE32 ? "range " : "other ") +
         std::to_string(m.wp) + (m.msg == PBM_SETRANGE32 ? ".." + std::to_string(m.lp) : "") +
         "; ";
  return s;
}

// With visual styles the bar slides towards a higher position on timers, which do not run while
// the extraction holds the thread; a lower one is drawn at once. So every new position must be
// reached from above.
TEST(ProgressBar, EveryNewPositionIsReachedFromAbove) {
  Form f(L"TDisplayBar", L"Bar", false);
  TProgressBar* bar = new TProgressBar(&f);
  bar->SetBounds(10, 10, 200, 17);
  bar->SetParent(&f);
  f.Show();
  HWND h = bar->Handle();
  ASSERT_TRUE(SetWindowSubclass(h, RecordBar, 1, 0));
  // At the maximum there is no position above it: the range grows by one for that moment.
  const std::vector<BarMessage> kToTheTop = {
      {PBM_SETRANGE32, 0, 101}, {PBM_SETPOS, 101, 0}, {PBM_SETRANGE32, 0, 100}, {PBM_SETPOS, 100, 0}};
  const struct {
    const char* label;
    int position;
    std::vector<BarMessage> sent;
  } cases[] = {
      {"up", 37, {{PBM_SETPOS, 38, 0}, {PBM_SETPOS, 37, 0}}},
      {"up by one", 38, {{PBM_SETPOS, 39, 0}, {PBM_SETPOS, 38, 0}}},
      {"the same again", 38, {}},
      {"up to the maximum", 100, kToTheTop},
      {"down", 10, {{PBM_SETPOS, 11, 0}, {PBM_SETPOS, 10, 0}}},
      {"down to the minimum", 0, {{PBM_SETPOS, 1, 0}, {PBM_SETPOS, 0, 0}}},
      {"beyond the maximum", 250, kToTheTop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    g_bar.clear();
    bar->SetPosition(c.position);
    EXPECT_TRUE(g_bar == c.sent) << Print(g_bar);
    int want = c.position > 100 ? 100 : c.position;
    EXPECT_EQ(SendMessageW(h, PBM_GETPOS, 0, 0), want);
    EXPECT_EQ(bar->Position(), want);
    EXPECT_EQ(SendMessageW(h, PBM_GETRANGE, FALSE, 0), 100) << "the range is 0..100 again";
    EXPECT_EQ(SendMessageW(h, PBM_GETRANGE, TRUE, 0), 0);
  }
  RemoveWindowSubclass(h, RecordBar, 1);
}

// ---- The caption bar ----

// Brightness as the W3C's old readability check weighs it (0..255).
int Brightness(COLORREF c) {
  return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
}

struct CaptionLook {
  int textStart, textEnd;  // columns that hold text pixels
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
  Form f(L"TDisplayCaption", L"", false);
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
    EXPECT_GE(look.worst, need - 2) << "at x=" << look.worstX << ", bar from " << cap.left
                                    << " to " << cap.right;
  }
}

}  // namespace
