// The application: the end request, timers, the DLL search order.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/toolkit/box_person.h"
#include "toolkit/application.h"
#include "toolkit/extctrls.h"
#include "toolkit/msgbox.h"

using lumo::test::Answer;
using lumo::test::ShowAnswered;

namespace {

int g_boxAnswer = 0;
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

TEST(Application, EndRequestTakesEffectAfterTheHandlerAndItsBox) {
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
void CountAndStop(void*, TObject* sender) {
  if (++g_fires == 3) {
    static_cast<TTimer*>(sender)->SetEnabled(false);
    Application.Terminate();
  }
}

TEST(Application, TimerFiresUntilDisabled) {
  Application.ResetForTests();
  TTimer timer(nullptr);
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

TEST(Application, DllsComeFromTheSystemFolderAfterInitialize) {
  Application.Initialize();
  wchar_t dir[MAX_PATH] = L"x";
  GetDllDirectoryW(MAX_PATH, dir);
  EXPECT_STREQ(dir, L"") << "the current folder is out of the search order";
}

}  // namespace
