// The boxes (error, confirmation, password) as a person sees and answers them, and the hook that
// answers them instead.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/box_hook.h"
#include "tests/toolkit/box_person.h"
#include "tests/toolkit/test_form.h"
#include "toolkit/msgbox.h"

using lumo::test::Answer;
using lumo::test::FindBox;
using lumo::test::ScopedBoxHook;
using lumo::test::ShowAnswered;
using lumo::test::SimpleForm;
using lumo::test::TextOf;

namespace {

// Each of four ways of answering an error box (OK button, Escape, Enter, closing) returns IDOK.
// Answer records the caption, text and button labels the box showed, and an empty yes label means
// no Yes button appeared.
TEST(Boxes, ErrorBoxIsFrenchWithOneOkButton) {
  for (auto how : {Answer::kPressOk, Answer::kEscape, Answer::kEnter, Answer::kClose}) {
    SCOPED_TRACE(how);
    Answer a;
    a.how = how;
    TBoxRequest req;
    req.Kind = bkError;
    req.Text = L"Cannot extract the files !";
    EXPECT_EQ(ShowAnswered(req, a), IDOK);
    ASSERT_TRUE(a.seen);
    EXPECT_EQ(a.caption, L"Erreur");
    EXPECT_EQ(a.text, L"Cannot extract the files !");
    EXPECT_EQ(a.ok, L"OK");
    EXPECT_EQ(a.yes, L"");
  }
}

// Only the Oui button and Enter give IDYES, Enter because Oui is the default button; No, Escape
// and closing all give IDNO.
TEST(Boxes, ConfirmationAnswersYesOnlyForOui) {
  struct Case {
    decltype(Answer::how) how;
    int expected;
  };
  const Case cases[] = {{Answer::kPressYes, IDYES},
                        {Answer::kEnter, IDYES},
                        {Answer::kPressNo, IDNO},
                        {Answer::kEscape, IDNO},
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

// The typed text reaches req.Entry only when the box ends with OK or Enter. Cancel, Escape and
// closing leave Entry empty even though text was typed.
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

// g_seen keeps the kind, text and owner of the last request HookAnswer received, so the test can
// check what each call passed.
TBoxRequest g_seen;
// HookAnswer answers every box without showing one: IDYES for a confirmation, IDOK for an error,
// and IDCANCEL for a password after writing into Entry.
int HookAnswer(TBoxRequest& req) {
  g_seen.Kind = req.Kind;
  g_seen.Text = req.Text;
  g_seen.Owner = req.Owner;
  if (req.Kind == bkPassword) {
    wcscpy(req.Entry, L"secret");
    return IDCANCEL;  // typed, then cancelled: the caller still gets the empty text
  }
  return req.Kind == bkConfirmation ? IDYES : IDOK;
}

// ScopedBoxHook installs HookAnswer for the inner block only. Confirm is true because the hook
// said IDYES. InputPassword clears the junk in entry because the hook cancelled.
TEST(Boxes, OneHookAnswersEveryBox) {
  {
    ScopedBoxHook hook(HookAnswer);
    // The caller names the window each box belongs to.
    const HWND owner = GetDesktopWindow();
    EXPECT_TRUE(Confirm(owner, L"Close this archive ?"));
    EXPECT_EQ(g_seen.Kind, bkConfirmation);
    EXPECT_EQ(g_seen.Owner, owner);
    ShowError(nullptr, L"x");
    EXPECT_EQ(g_seen.Kind, bkError);
    EXPECT_STREQ(g_seen.Text, L"x");
    EXPECT_EQ(g_seen.Owner, nullptr);
    wchar_t entry[kPasswordCapacity + 1] = L"junk";
    InputPassword(owner, entry);
    EXPECT_EQ(g_seen.Kind, bkPassword);
    EXPECT_EQ(g_seen.Owner, owner);
    EXPECT_STREQ(entry, L"");
    // Installing the same hook again returns it, since it is the one being replaced; the call
    // leaves HookAnswer in place for the guard to remove.
    EXPECT_EQ(SetBoxHook(HookAnswer), HookAnswer) << "SetBoxHook gives back the hook it replaces";
  }
  // Outside the block, the hook slot is empty again.
  EXPECT_EQ(SetBoxHook(nullptr), nullptr) << "the guard put the real boxes back";
}

// ---- Boxes of any length, above every window of the program ----

// A box as it comes up, seen from inside its modal loop: what shows, where, and above what.
struct Seen {
  bool seen = false;
  std::wstring caption, text;
  std::vector<std::wstring> buttons;
  bool fitsScreen = false, textFits = false;
  bool topmost = false;
  std::vector<HWND> zorder;  // the thread's visible top-level windows, topmost first
  HWND box = nullptr;
};
// g_look points at the Seen of the ShowSeen call in progress; it is null otherwise, so a timer
// tick at that time does nothing.
Seen* g_look = nullptr;

// LookAndAnswer is a thread timer, so it is dispatched by the box's own modal message loop. Until
// FindBox locates the box it returns and leaves the timer running, so it tries again on the next
// tick. The first time it finds the box it kills the timer, records what shows, then posts a click
// to end the box.
void CALLBACK LookAndAnswer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box || !g_look || g_look->seen) return;
  KillTimer(nullptr, id);
  Seen& s = *g_look;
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
  // fitsScreen checks the box against the primary screen's size from GetSystemMetrics.
  s.fitsScreen = r.left >= 0 && r.top >= 0 && r.right <= GetSystemMetrics(SM_CXSCREEN) &&
                 r.bottom <= GetSystemMetrics(SM_CYSCREEN);
  // textFits requires the text control to have some height and to lie within the box's left, right
  // and bottom edges.
  s.textFits = t.left >= r.left && t.right <= r.right && t.bottom <= r.bottom && t.bottom > t.top;
  s.topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  // Walking from GetTopWindow down gives topmost-first order. GetWindowThreadProcessId returns the
  // owning thread's id, which keeps only this thread's visible windows.
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsWindowVisible(h) && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId())
      s.zorder.push_back(h);
  // The button pressed is No if present, otherwise Cancel, otherwise OK. That ends a confirmation
  // with No, a password with Cancel and an error with OK.
  int press = GetDlgItem(box, IDNO) ? IDNO : GetDlgItem(box, IDCANCEL) ? IDCANCEL : IDOK;
  PostMessageW(GetDlgItem(box, press), BM_CLICK, 0, 0);
}

// ShowSeen arms a 30 ms thread timer, then ShowBox blocks until LookAndAnswer's click closes the
// box. g_look is cleared afterwards so the local Seen is no longer reachable.
Seen ShowSeen(TBoxKind kind, const wchar_t* text) {
  Seen s;
  g_look = &s;
  SetTimer(nullptr, 0, 30, LookAndAnswer);
  TBoxRequest req;
  req.Kind = kind;
  req.Text = text;
  ShowBox(req);
  g_look = nullptr;
  return s;
}

// IndexOf returns the window's position in the z-order list, or -1 when it is absent.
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
  // The path is "C:\" (3 characters) plus 1997 x's, one 2000-character word with no break. huge
  // repeats words ten times, 20,000 characters.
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
    // The lengths are compared first so that a truncation shows as a number rather than only a
    // mismatch.
    EXPECT_EQ(s.text.size(), text.size());
    EXPECT_TRUE(s.text == text) << "the text differs from what was asked";
    EXPECT_EQ(s.buttons, c.buttons);
    EXPECT_TRUE(s.fitsScreen);
    EXPECT_TRUE(s.textFits);
  }
}

// With a topmost form on screen, every kind of box must itself be topmost and lie above both that
// form and the main window. The form keeps its topmost style afterwards.
TEST(Boxes, ShowAboveAFormThatStaysOnTop) {
  SimpleForm main(L"TDisplayMain", L"Main", false);
  SimpleForm onTop(L"TDisplayOnTop", L"About", true);
  main.Show();
  onTop.Show();
  // The main window is made active so that the box is raised from it rather than from the topmost
  // form.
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

// With no topmost form, the box must not take the topmost style, yet it still lies above the main
// window.
TEST(Boxes, StayOrdinaryWhenNoFormStaysOnTop) {
  SimpleForm main(L"TDisplayMain", L"Main", false);
  main.Show();
  Seen s = ShowSeen(bkConfirmation, L"Ordinary ?");
  ASSERT_TRUE(s.seen);
  EXPECT_FALSE(s.topmost) << "no reason to cover other programs' windows";
  EXPECT_LT(IndexOf(s.zorder, s.box), IndexOf(s.zorder, main.Handle()));
}

}  // namespace
