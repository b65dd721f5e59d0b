// Our window toolkit under Wine: boxes, end request, forms from tables, controls, timer,
// caption gradient, web addresses.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/caption.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"
#include "toolkit/msgbox.h"
#include "toolkit/stdctrls.h"
#include "toolkit/webopen.h"

namespace {

// Pumps messages until done() or the deadline.
template <class F>
bool PumpUntil(F done, int ms = 5000) {
  // DWORD arithmetic with the signed difference below keeps working when GetTickCount wraps: end =
  // 10 after a wrap and now = 4294967290 give end - now = 16, still positive.
  DWORD end = GetTickCount() + ms;
  while (!done()) {
    // The deadline is checked before each pass, so the function returns false only when done() is
    // still false after the time is up.
    if (static_cast<int>(end - GetTickCount()) <= 0) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    // A short sleep between passes keeps the wait from spinning the CPU while no messages arrive.
    Sleep(5);
  }
  return true;
}

// Reads at most 511 characters; when the handle is null the read fails, and the zeroed buffer
// gives an empty string.
std::wstring TextOf(HWND h) {
  wchar_t buf[512] = {};
  GetWindowTextW(h, buf, 512);
  return buf;
}

// ---- A "person" that answers the real boxes from inside their modal loop. ----

struct Answer {
  // Texts read off the box: its caption, its message text and the labels of whichever buttons
  // exist, empty for a button that is not there.
  std::wstring caption, text, ok, cancel, yes, no;
  bool passwordMasked = false;
  // limit is the entry's text limit; defId is the dialog's default button id.
  LRESULT limit = 0, defId = 0;
  const wchar_t* type = nullptr;  // typed into the entry
  // How the box is dismissed once it has been read; every caller sets it before showing a box.
  enum { kPressOk, kPressYes, kPressNo, kPressCancel, kEscape, kClose, kEnter } how;
  // Set by the timer once it has read the box, so a later tick does not answer it a second time.
  bool seen = false;
};
// Non-null only while ShowAnswered is waiting inside ShowBox.
Answer* g_answer = nullptr;

// EnumThreadWindows callback: stops at the first visible window of the dialog class and stores it
// through out; returning TRUE keeps the walk going.
BOOL CALLBACK FindBox(HWND h, LPARAM out) {
  wchar_t cls[32];
  GetClassNameW(h, cls, 32);
  if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h)) {
    *reinterpret_cast<HWND*>(out) = h;
    return FALSE;
  }
  return TRUE;
}

// Runs inside the box's own modal loop, because that loop dispatches the thread timer; until the
// box is visible a tick just returns and the next tick tries again.
void CALLBACK AnswerTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box || !g_answer || g_answer->seen) return;
  // The timer is killed only after a box is found, so ticks that come before the box appears keep
  // retrying.
  KillTimer(nullptr, id);
  Answer& a = *g_answer;
  a.seen = true;
  a.caption = TextOf(box);
  a.text = TextOf(GetDlgItem(box, kBoxTextId));
  a.ok = TextOf(GetDlgItem(box, IDOK));
  a.cancel = TextOf(GetDlgItem(box, IDCANCEL));
  a.yes = TextOf(GetDlgItem(box, IDYES));
  a.no = TextOf(GetDlgItem(box, IDNO));
  a.defId = LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0));
  // Only the password box has an entry; for the other boxes these fields keep their defaults.
  if (HWND entry = GetDlgItem(box, kBoxEntryId)) {
    a.passwordMasked = (GetWindowLongW(entry, GWL_STYLE) & ES_PASSWORD) != 0;
    a.limit = SendMessageW(entry, EM_GETLIMITTEXT, 0, 0);
    // The text is typed before the button is pressed, so it is in the entry when the box reads it
    // on closing.
    if (a.type) SetWindowTextW(entry, a.type);
  }
  // Keystrokes go to the focused control, as a person's would, so Enter reaches the default button
  // and Escape cancels.
  HWND focus = GetFocus();
  switch (a.how) {
    // Posted rather than sent, so the timer callback returns before the box handles the click and
    // leaves its loop.
    case Answer::kPressOk: PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0); break;
    case Answer::kPressYes: PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0); break;
    case Answer::kPressNo: PostMessageW(GetDlgItem(box, IDNO), BM_CLICK, 0, 0); break;
    case Answer::kPressCancel: PostMessageW(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0); break;
    case Answer::kEscape: PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0); break;
    case Answer::kEnter: PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0); break;
    case Answer::kClose: PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); break;
  }
}

// Arms a 30 ms thread timer before the modal box starts; clearing g_answer afterwards means a tick
// that is still pending finds nothing to answer.
int ShowAnswered(TBoxRequest& req, Answer& a) {
  g_answer = &a;
  SetTimer(nullptr, 0, 30, AnswerTimer);
  int r = ShowBox(req);
  g_answer = nullptr;
  return r;
}

TEST(Boxes, ErrorBoxIsFrenchWithOneOkButton) {
  for (auto how : {Answer::kPressOk, Answer::kEscape, Answer::kEnter, Answer::kClose}) {
    SCOPED_TRACE(how);
    Answer a;
    a.how = how;
    TBoxRequest req;
    req.Kind = bkError;
    req.Text = L"Cannot extract the files !";
    // The same IDOK whichever way the box is dismissed.
    EXPECT_EQ(ShowAnswered(req, a), IDOK);
    ASSERT_TRUE(a.seen);
    EXPECT_EQ(a.caption, L"Erreur");
    EXPECT_EQ(a.text, L"Cannot extract the files !");
    EXPECT_EQ(a.ok, L"OK");
    EXPECT_EQ(a.yes, L"");
  }
}

TEST(Boxes, ConfirmationAnswersYesOnlyForOui) {
  struct Case {
    decltype(Answer::how) how;
    int expected;
  };
  // Enter gives IDYES because Oui is the default; Escape and closing give IDNO.
  const Case cases[] = {{Answer::kPressYes, IDYES}, {Answer::kEnter, IDYES},
                        {Answer::kPressNo, IDNO},   {Answer::kEscape, IDNO},
                        {Answer::kClose, IDNO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Answer a;
    a.how = c.how;
    TBoxRequest req;
    req.Kind = bkConfirmation;
    req.Text = L"Close this archive ?";
    EXPECT_EQ(ShowAnswered(req, a), c.expected);
    EXPECT_EQ(a.caption, L"Confirmation");
    EXPECT_EQ(a.yes, L"&Oui");
    EXPECT_EQ(a.no, L"&Non");
    EXPECT_EQ(a.defId, IDYES) << "Oui is the default button";
  }
}

TEST(Boxes, PasswordBoxMasksAndReturnsTheEntryOnlyOnOk) {
  struct Case {
    decltype(Answer::how) how;
    const wchar_t* typed;
    const wchar_t* expected;
  };
  const Case cases[] = {{Answer::kPressOk, L"open sesame", L"open sesame"},
                        {Answer::kEnter, L"Abc ", L"Abc "},
                        {Answer::kPressCancel, L"typed", L""},
                        {Answer::kEscape, L"typed", L""},
                        {Answer::kClose, L"typed", L""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Answer a;
    a.how = c.how;
    a.type = c.typed;
    TBoxRequest req;
    req.Kind = bkPassword;
    req.Text = kPasswordPrompt;
    ShowAnswered(req, a);
    // Only the OK and Enter cases keep the typed text.
    EXPECT_STREQ(req.Entry, c.expected);
    EXPECT_EQ(a.caption, L"This archive is password protected");
    EXPECT_EQ(a.text, L"Please enter the password :");
    EXPECT_EQ(a.ok, L"OK");
    EXPECT_EQ(a.cancel, L"Annuler");
    EXPECT_TRUE(a.passwordMasked);
    EXPECT_EQ(a.limit, 255);
    EXPECT_EQ(a.defId, IDOK);
  }
}

TBoxRequest g_seen;
int HookAnswer(TBoxRequest& req) {
  g_seen.Kind = req.Kind;
  g_seen.Text = req.Text;
  if (req.Kind == bkPassword) {
    wcscpy(req.Entry, L"secret");
    return IDCANCEL;  // typed, then cancelled: the caller still gets the empty text
  }
  return req.Kind == bkConfirmation ? IDYES : IDOK;
}

TEST(Boxes, OneHookAnswersEveryBox) {
  // Keeps the previous hook so the last line can restore it; that call returning HookAnswer also
  // shows the hook stayed in place.
  TBoxHook old = SetBoxHook(HookAnswer);
  EXPECT_TRUE(Confirm(L"Close this archive ?"));
  EXPECT_EQ(g_seen.Kind, bkConfirmation);
  ShowError(L"x");
  EXPECT_EQ(g_seen.Kind, bkError);
  EXPECT_STREQ(g_seen.Text, L"x");
  // Junk at the start, so an empty result after the hook cancels shows that the buffer was
  // cleared.
  wchar_t entry[kPasswordCapacity + 1] = L"junk";
  InputPassword(entry);
  EXPECT_EQ(g_seen.Kind, bkPassword);
  EXPECT_STREQ(entry, L"");
  EXPECT_EQ(SetBoxHook(old), HookAnswer);
}

// ---- The end request ----

int g_boxAnswer = 0;
// Disables its own timer so it runs once, asks for the end twice, and then shows a box that must
// still appear and be answered.
void EndThenBox(void*, TObject* sender) {
  static_cast<TTimer*>(sender)->SetEnabled(false);
  Application.Terminate();
  Application.Terminate();  // twice is once
  Answer a;
  a.how = Answer::kPressOk;
  TBoxRequest req;
  req.Kind = bkError;
  req.Text = L"after the end request";
  g_boxAnswer = ShowAnswered(req, a);
  EXPECT_TRUE(a.seen) << "the box was shown and waited for its button";
}

// Run must return only after the handler and its box have finished, with exit code 0.
TEST(Application, EndRequestTakesEffectAfterTheHandlerAndItsBox) {
  // Reset before and after, because this test leaves Application terminated.
  Application.ResetForTests();
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.OnTimer = TNotifyEvent(EndThenBox, nullptr);
  timer.SetEnabled(true);
  g_boxAnswer = 0;
  Application.Run();  // no forms: returns on the end request alone
  EXPECT_EQ(g_boxAnswer, IDOK);
  EXPECT_TRUE(Application.Terminated());
  EXPECT_EQ(Application.ExitCode(), 0);
  Application.ResetForTests();
}

int g_fires = 0;
// On the third tick the timer is disabled, so no fourth call is counted, and then Run is asked to
// return.
void CountAndStop(void*, TObject* sender) {
  if (++g_fires == 3) {
    static_cast<TTimer*>(sender)->SetEnabled(false);
    Application.Terminate();
  }
}

TEST(Application, TimerFiresUntilDisabled) {
  Application.ResetForTests();
  TTimer timer(nullptr);
  // A new timer starts enabled with a 1000 ms interval.
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  timer.SetInterval(5);
  timer.OnTimer = TNotifyEvent(CountAndStop, nullptr);
  timer.SetEnabled(true);  // with its handler it starts now
  g_fires = 0;
  Application.Run();
  EXPECT_EQ(g_fires, 3);
  Application.ResetForTests();
}

// The buffer starts as "x", so it fails unless GetDllDirectoryW writes the empty directory.
TEST(Application, DllsComeFromTheSystemFolderAfterInitialize) {
  Application.Initialize();
  wchar_t dir[MAX_PATH] = L"x";
  GetDllDirectoryW(MAX_PATH, dir);
  EXPECT_STREQ(dir, L"") << "the current folder is out of the search order";
}

// ---- Forms built from tables ----

const TControlSpec kRows[] = {
    {ckLabel, -1, -1, 11, 8, 8, 100, 30, "lab", L"A label that wraps over two lines", nullptr,
     sfWordWrap},
    {ckEdit, -1, 0, 12, 8, 40, 100, 21, "ed", L"C:\\X", nullptr, 0},
    {ckButton, -1, 1, 13, 120, 8, 57, 25, "b1", L"&One", L"First button", 0},
    {ckButton, -1, 2, 14, 120, 40, 57, 25, "b2", L"&Two", L"Second button", sfHidden},
    {ckCheckBox, -1, 3, 15, 8, 70, 100, 17, "chk", L"Tick", nullptr, sfChecked},
    {ckButton, -1, 4, 16, 120, 70, 57, 25, "b3", L"T&hree", nullptr, 0},
    {ckPanel, -1, -1, 17, 0, 0, 200, 100, "pan", L"", nullptr, sfHidden},
    {ckBevel, 6, -1, 0, 4, 4, 50, 50, "bev", nullptr, nullptr, 0},
    {ckProgressBar, 6, -1, 18, 10, 60, 150, 17, "bar", nullptr, nullptr, 0},
};
// Nine rows; also sizes the controls array of TestForm.
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

// A 260 by 160 form built from kRows; controls[i] is the control made from row i, and OnShow
// records how often it ran and whether the window was visible then.
class TestForm : public TForm {
 public:
  explicit TestForm(TComponent* owner) : TForm(owner, L"TTestForm") {
    SetBounds(0, 0, 260, 160);
    SetCaption(L"Test form");
    Build(kRows, kRowCount, controls);
    OnShow = TNotifyEvent::Bind<&TestForm::Shown>(this);
  }
  void Shown(TObject*) {
    ++shows;
    visibleAtShow = IsWindowVisible(Handle()) != 0;
  }
  // The cast assumes the row's control is windowed.
  HWND H(int row) { return static_cast<TWinControl*>(controls[row])->Handle(); }
  TControl* controls[kRowCount];
  int shows = 0;
  // Starts true, so if Shown never runs the "before the window appears" check fails.
  bool visibleAtShow = true;
};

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
  } rows[] = {{11, L"Static", L"A label that wraps over two lines"}, {12, L"Edit", L"C:\\X"},
              {13, L"Button", L"&One"}, {15, L"Button", L"Tick"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    HWND c = GetDlgItem(h, r.id);
    ASSERT_NE(c, nullptr);
    GetClassNameW(c, cls, 64);
    // Compared without regard to case, so the class name matches whatever its spelling.
    EXPECT_EQ(_wcsicmp(cls, r.cls), 0) << cls;
    EXPECT_EQ(TextOf(c), r.text);
    auto font = reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0));
    LOGFONTW lf = {};
    ASSERT_TRUE(GetObjectW(font, sizeof lf, &lf));
    // A height of -11 asks for an 11-pixel character height.
    EXPECT_EQ(lf.lfHeight, -11);
    EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
  }
  RECT r;
  GetWindowRect(GetDlgItem(h, 13), &r);
  // Converts the screen rectangle to the form's client coordinates; 120 is the b1 row's left.
  MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.right - r.left, 57);
  EXPECT_EQ(r.bottom - r.top, 25);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 260);
  // Centred on the screen: a 1024-pixel-wide screen gives (1024 - 260) / 2 = 382.
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 260) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 160) / 2);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 14)));
  EXPECT_EQ(SendMessageW(GetDlgItem(h, 15), BM_GETCHECK, 0, 0), BST_CHECKED);
  // Only the b1 and b2 rows carry hints; b2's is counted even though that button is hidden.
  EXPECT_EQ(SendMessageW(f.HintWindow(), TTM_GETTOOLCOUNT, 0, 0), 2) << "two rows have hints";
  // Rows 7 and 8 name row 6, the panel, as their parent.
  EXPECT_EQ(GetParent(f.H(8)), f.H(6)) << "the progress bar lies on the panel";
  f.Show();
  EXPECT_EQ(f.shows, 1) << "OnShow runs once";
}

TEST(Forms, LaterRowsLieAboveEarlierOnes) {
  TestForm f(nullptr);
  f.Show();
  // Walk the stacking order from the top: the panel (last row) first, the label last.
  std::vector<int> ids;
  for (HWND c = GetWindow(f.Handle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    ids.push_back(GetDlgCtrlID(c));
  // The bevel and progress bar lie on the panel, not on the form, so they are not among the form's
  // children.
  EXPECT_EQ(ids, (std::vector<int>{17, 16, 15, 14, 13, 12, 11}));
}

TEST(Forms, TabFollowsTheTableSkippingHiddenControls) {
  TestForm f(nullptr);
  f.Show();
  // Starts on the edit, row 1, first in the tab column.
  SetFocus(f.H(1));
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    f.SelectNext(true);
    seen.push_back(GetDlgCtrlID(GetFocus()));
  }
  // The order follows the table's tab column: edit 0, b1 1, b2 2 skipped because it is hidden, chk
  // 3, b3 4, then back round to the edit.
  EXPECT_EQ(seen, (std::vector<int>{13, 15, 16, 12})) << "b2 is hidden";
  // Going backwards from the edit wraps round to b3, id 16.
  f.SelectNext(false);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 16);
}

TEST(Forms, ControlsKeepTheirStateWithoutAWindowAndShowItAtOnce) {
  TComponent owner(nullptr);
  auto* bar = new TProgressBar(&owner);
  bar->SetPosition(140);
  // 140 is beyond the range, so it is held to the top value of 100.
  EXPECT_EQ(bar->Position(), 100) << "held to the range";
  bar->SetPosition(37);
  auto* box = new TCheckBox(&owner);
  box->SetChecked(true);
  TestForm f(nullptr);
  bar->SetParent(&f);
  box->SetParent(&f);
  f.Show();
  // The position set before the bar had a window reaches the control once the form is shown.
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), 37);
  EXPECT_TRUE(box->Checked());
  box->SetCaptionNow(L"NAME.TXT");
  EXPECT_EQ(TextOf(box->Handle()), L"NAME.TXT");
  delete bar;
  delete box;
}

TEST(Forms, AutoSizeLabelTakesItsTextsWidth) {
  TestForm f(nullptr);
  auto* label = new TLabel(&f);
  label->AutoSize = true;
  label->SetText(L"Extraction finished.");
  // The width of 10 is too small on purpose; AutoSize must widen the label to fit its text.
  label->SetBounds(48, 104, 10, 13);
  label->SetParent(&f);
  f.Show();
  HDC dc = GetDC(label->Handle());
  HGDIOBJ old = SelectObject(dc, FormFont());
  SIZE want;
  // 20 is the length of "Extraction finished."; it is measured with the form font in the label's
  // DC.
  GetTextExtentPoint32W(dc, L"Extraction finished.", 20, &want);
  SelectObject(dc, old);
  ReleaseDC(label->Handle(), dc);
  EXPECT_EQ(label->Width(), want.cx) << "the whole text shows, final dot included";
  label->SetCaption(L"Close archive.");
  // The shorter caption shrinks the label while its left edge stays at 48.
  EXPECT_LT(label->Width(), want.cx) << "a new caption refits the label";
  EXPECT_EQ(label->Left(), 48);
}

// ---- Caption gradient ----

// A pixel of the window's own surface, in window coordinates.
COLORREF WindowPixel(HWND w, int x, int y) {
  // GetWindowDC covers the whole window, caption included, so x and y count from the window's
  // top-left corner.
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
  // Two pixels above the caption's bottom edge, inside the bar being painted.
  int y = cap.bottom - 2;
  auto check = [&](bool active) {
    SCOPED_TRACE(active);
    caption.Paint(f.Handle(), active);
    COLORREF left = WindowPixel(f.Handle(), cap.left + 1, y);
    COLORREF mid = WindowPixel(f.Handle(), (cap.left + cap.right) / 2, y);
    COLORREF from = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    // The leftmost pixel has the system caption colour, and by the middle the colour has moved
    // away from it.
    EXPECT_EQ(left, from);
    EXPECT_NE(mid, from) << "the colour changes along the bar";
  };
  check(true);
  // Another window takes the activation: the caption repaints as inactive, still a gradient.
  TestForm other(nullptr);
  other.SetBounds(0, 0, 100, 100);
  other.Show();
  // Waits up to 2 seconds for the activation to move; the result is not checked, and check(false)
  // paints the inactive caption itself.
  PumpUntil([&] { return GetActiveWindow() == other.Handle(); }, 2000);
  check(false);
}

// ---- Web addresses ----

TEST(Web, OnlyWebAndMailAddressesAreHandedToTheShell) {
  struct Case {
    const wchar_t* url;
    bool ok;
  } cases[] = {
      {L"http://www.example.org/", true},  {L"HTTPS://example.org/a?b=c", true},
      {L"ftp://ftp.example.org/x", true},  {L"mailto:someone@example.org", true},
      {L"www.example.org", false},         {L"", false},
      {L"http://", false},                 {L"file:///C:/Windows/notepad.exe", false},
      {L"C:\\Windows\\notepad.exe", false}, {L"calc", false},
      {L"javascript:alert(1)", false},      {L"http://a b", false},
      {L"http://x\"y", false},
  };
  // Only http, https, ftp and mailto pass, in either case; a bare host, an empty string, a scheme
  // with nothing after it, file, paths, commands, javascript, spaces and quotes are all refused.
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.ok) << testing::PrintToString(std::wstring(c.url));
  TGoToWeb web;
  web.SetUrl(L"notepad.exe");
  // notepad.exe is no web address, so Open returns false.
  EXPECT_FALSE(web.Open()) << "refused before the shell sees it";
}

}  // namespace
