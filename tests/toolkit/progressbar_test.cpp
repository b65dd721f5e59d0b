// TProgressBar: the position held to the range, kept until the window exists, shown at once.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/toolkit/test_form.h"
#include "toolkit/extctrls.h"

using lumo::test::SimpleForm;
using lumo::test::TestForm;

namespace {

TEST(ProgressBar, KeepsItsPositionWithoutAWindowAndShowsItAtOnce) {
  TComponent owner(nullptr);
  auto* bar = new TProgressBar(&owner);
  bar->SetPosition(140);
  EXPECT_EQ(bar->Position(), 100) << "held to the range";
  bar->SetPosition(37);
  TestForm f(nullptr);
  bar->SetParent(&f);
  f.Show();
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), 37);
  delete bar;
}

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
    s += (m.msg == PBM_SETPOS       ? "pos "
          : m.msg == PBM_SETRANGE32 ? "range "
                                    : "other ") +
         std::to_string(m.wp) + (m.msg == PBM_SETRANGE32 ? ".." + std::to_string(m.lp) : "") + "; ";
  return s;
}

// With visual styles the bar slides towards a higher position on timers, which do not run while
// the extraction holds the thread; a lower one is drawn at once. So every new position must be
// reached from above.
TEST(ProgressBar, EveryNewPositionIsReachedFromAbove) {
  SimpleForm f(L"TDisplayBar", L"Bar", false);
  TProgressBar* bar = new TProgressBar(&f);
  bar->SetBounds(10, 10, 200, 17);
  bar->SetParent(&f);
  f.Show();
  HWND h = bar->Handle();
  ASSERT_TRUE(SetWindowSubclass(h, RecordBar, 1, 0));
  // At the maximum there is no position above it: the range grows by one for that moment.
  const std::vector<BarMessage> kToTheTop = {{PBM_SETRANGE32, 0, 101},
                                             {PBM_SETPOS, 101, 0},
                                             {PBM_SETRANGE32, 0, 100},
                                             {PBM_SETPOS, 100, 0}};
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

}  // namespace
