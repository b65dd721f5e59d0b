// The application: the end request, timers, its forms, the DLL search order.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "tests/support/pump.h"
#include "tests/toolkit/box_person.h"
#include "tests/toolkit/test_form.h"
#include "toolkit/application.h"
#include "toolkit/extctrls.h"
#include "toolkit/msgbox.h"

using lumo::test::Answer;
using lumo::test::ShowAnswered;
using lumo::test::SimpleForm;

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

// No table of timers: however many there are, each fires, and one deleted with its tick
// already queued fires no more.
struct Counted {
  TTimer timer{nullptr};
  int fires = 0;
};
std::vector<std::unique_ptr<Counted>>* g_counted;
void CountUntilEveryOneFired(void* self, TObject*) {
  ++static_cast<Counted*>(self)->fires;
  for (auto& c : *g_counted)
    if (c->fires == 0) return;
  Application.Terminate();
}
void GiveUp(void*, TObject*) { Application.Terminate(); }

TEST(Application, EveryTimerFiresHoweverMany) {
  Application.ResetForTests();
  std::vector<std::unique_ptr<Counted>> timers;
  g_counted = &timers;
  for (int i = 0; i < 20; ++i) {
    timers.push_back(std::make_unique<Counted>());
    timers.back()->timer.SetInterval(5);
    timers.back()->timer.OnTimer = TNotifyEvent(CountUntilEveryOneFired, timers.back().get());
    timers.back()->timer.SetEnabled(true);
  }
  TTimer deadline(nullptr);
  deadline.SetInterval(5000);
  deadline.OnTimer = TNotifyEvent(GiveUp, nullptr);
  deadline.SetEnabled(true);
  Application.Run();
  for (size_t i = 0; i < timers.size(); ++i) EXPECT_GT(timers[i]->fires, 0) << "timer " << i;

  // A timer deleted while its tick waits in the queue: the tick finds nothing.
  Application.ResetForTests();
  auto gone = std::make_unique<Counted>();
  gone->timer.SetInterval(1);
  gone->timer.OnTimer = TNotifyEvent(CountUntilEveryOneFired, gone.get());
  gone->timer.SetEnabled(true);
  Sleep(20);  // the tick is due: the next look at the queue finds it
  gone.reset();
  timers.clear();
  lumo::test::PumpFor(50);
  EXPECT_FALSE(Application.Terminated());
  Application.ResetForTests();
}

// Forms are the program's when they are given to the application: owned by its window, found
// from their windows, however many; closing the first ends the program, any other only hides.
TEST(Application, EveryFormGivenIsTheProgramsAndTheFirstEndsIt) {
  Application.ResetForTests();
  std::vector<std::unique_ptr<SimpleForm>> forms;
  for (int i = 0; i < 6; ++i) {
    forms.push_back(std::make_unique<SimpleForm>(L"TManyForms", L"form", false));
    Application.AddForm(*forms.back());
    forms.back()->Show();
  }
  EXPECT_EQ(Application.MainForm(), forms[0].get());
  for (auto& f : forms) {
    EXPECT_EQ(GetWindow(f->Handle(), GW_OWNER), Application.Handle());
    EXPECT_EQ(Application.FormOfWindow(f->Handle()), f.get());
  }
  SimpleForm stranger(L"TManyForms", L"not given", false);
  stranger.Show();
  EXPECT_EQ(Application.FormOfWindow(stranger.Handle()), nullptr);
  EXPECT_EQ(Application.FormOfWindow(GetDesktopWindow()), nullptr);

  forms[5]->Close();
  EXPECT_FALSE(IsWindowVisible(forms[5]->Handle()));
  EXPECT_FALSE(Application.Terminated());
  forms[0]->Close();
  EXPECT_TRUE(Application.Terminated());
  Application.ResetForTests();
  EXPECT_EQ(Application.MainForm(), nullptr);
}

TEST(Application, DllsComeFromTheSystemFolderAfterInitialize) {
  Application.Initialize();
  wchar_t dir[MAX_PATH] = L"x";
  GetDllDirectoryW(MAX_PATH, dir);
  EXPECT_STREQ(dir, L"") << "the current folder is out of the search order";
}

}  // namespace
