// TLabel: a static window whose text other programs can read; sized to its text on request.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/toolkit/test_form.h"
#include "toolkit/forms.h"
#include "toolkit/stdctrls.h"

using lumo::test::TestForm;

namespace {

// The label is measured with FormFont selected into its own DC. AutoSize overrides the width of 10
// given to SetBounds with the text's full extent. A shorter caption then narrows the label while
// Left stays at 48.
TEST(Label, AutoSizeLabelTakesItsTextsWidth) {
  TestForm f(nullptr);
  auto* label = new TLabel(&f);
  label->AutoSize = true;
  label->SetText(L"Extraction finished.");
  label->SetBounds(48, 104, 10, 13);
  label->SetParent(&f);
  f.Show();
  HDC dc = GetDC(label->Handle());
  HGDIOBJ old = SelectObject(dc, FormFont());
  SIZE want;
  GetTextExtentPoint32W(dc, L"Extraction finished.", 20, &want);
  SelectObject(dc, old);
  ReleaseDC(label->Handle(), dc);
  EXPECT_EQ(label->Width(), want.cx) << "the whole text shows, final dot included";
  label->SetCaption(L"Close archive.");
  EXPECT_LT(label->Width(), want.cx) << "a new caption refits the label";
  EXPECT_EQ(label->Left(), 48);
}

}  // namespace
