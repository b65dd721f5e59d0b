// TProgressBar: the position held to the range, kept until the window exists, shown at once.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "tests/win/toolkit/test_form.h"
#include "toolkit/extctrls.h"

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

}  // namespace
