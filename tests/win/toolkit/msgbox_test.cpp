// The boxes (error, confirmation, password) as a person sees and answers them, and the hook that
// answers them instead.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/support/box_hook.h"
#include "tests/win/toolkit/box_person.h"
#include "toolkit/msgbox.h"

using lumo::test::Answer;
using lumo::test::ScopedBoxHook;
using lumo::test::ShowAnswered;

namespace {

// Each way of dismissing the error box (its button, Escape, Enter or the close command) must come
// back as IDOK, because the box offers no other answer.
TEST(Boxes, ErrorBoxIsFrenchWithOneOkButton) {
  for (auto how : {Answer::kPressOk, Answer::kEscape, Answer::kEnter, Answer::kClose}) {
    SCOPED_TRACE(how);
    Answer a;
    a.how = how;
    TBoxRequest req;
    req.Kind = bkError;
    req.Text = L"Cannot extract the files !";
    EXPECT_EQ(ShowAnswered(req, a), IDOK);
    // ASSERT rather than EXPECT: if the box was never read, every text below is empty and would
    // only repeat the same failure.
    ASSERT_TRUE(a.seen);
    EXPECT_EQ(a.caption, L"Erreur");
    EXPECT_EQ(a.text, L"Cannot extract the files !");
    EXPECT_EQ(a.ok, L"OK");
    // No Yes button was found on the error box.
    EXPECT_EQ(a.yes, L"");
  }
}

TEST(Boxes, ConfirmationAnswersYesOnlyForOui) {
  struct Case {
    decltype(Answer::how) how;
    int expected;
  };
  // Enter counts as Oui because Oui is the default button; Escape and the close command both count
  // as Non.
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
  // Only OK and Enter hand back the typed text, trailing space kept; the three ways of cancelling
  // leave req.Entry empty even though text was typed.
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
    // The return value is not checked here; the outcome is read from req.Entry.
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

TBoxRequest g_seen;
// Answers with no window at all: Confirm gets IDYES, the error box IDOK, and the password box
// IDCANCEL after its entry has been written to.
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
  {
    // The guard installs HookAnswer for this block; the check after the block shows that no hook
    // is left once it ends.
    ScopedBoxHook hook(HookAnswer);
    EXPECT_TRUE(Confirm(L"Close this archive ?"));
    EXPECT_EQ(g_seen.Kind, bkConfirmation);
    ShowError(L"x");
    EXPECT_EQ(g_seen.Kind, bkError);
    EXPECT_STREQ(g_seen.Text, L"x");
    // Filled with junk first, so the empty result shows that InputPassword cleared the buffer on
    // cancel rather than leaving it untouched.
    wchar_t entry[kPasswordCapacity + 1] = L"junk";
    InputPassword(entry);
    EXPECT_EQ(g_seen.Kind, bkPassword);
    EXPECT_STREQ(entry, L"");
    // Setting the same hook again returns it, which shows it was still in place after all three
    // calls.
    EXPECT_EQ(SetBoxHook(HookAnswer), HookAnswer) << "SetBoxHook gives back the hook it replaces";
  }
  // Outside the block no hook is set, so the real boxes are shown again.
  EXPECT_EQ(SetBoxHook(nullptr), nullptr) << "the guard put the real boxes back";
}

}  // namespace
