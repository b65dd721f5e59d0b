// Proves the driver on a small window of known behaviour before it is trusted with Lumo.
#include <gtest/gtest.h>

#include "support.h"

using namespace lumo::e2e;

namespace {

// Starts e2e-fixture.exe in the test's folder and waits for its top-level window. A fatal assert
// in SetUp keeps the test body from running, so each test can rely on p and main.
struct Fixture : ::testing::Test {
  std::optional<Process> p;
  HWND main = nullptr;
  void SetUp() override {
    p = Process::Start(BuiltProgram(L"e2e-fixture.exe"), L"", TestFolder());
    ASSERT_TRUE(p);
    main = WaitTop(p->id(), L"LumoFixture", L"Fixture window");
    // Describe is streamed so that a missing window reports what the process does show.
    ASSERT_TRUE(main) << Describe(p->id());
  }
  // The caption is matched with its accelerator mark, as in "&Go".
  HWND Button(const wchar_t* text) { return FindControl(main, L"Button", text); }
};

TEST_F(Fixture, FindsControlsByIdAndByClassAndText) {
  // Looking up id 101 and looking up the "&Go" caption must return the same window, so the two
  // search paths agree.
  EXPECT_EQ(FindControl(main, 101), Button(L"&Go"));
  EXPECT_NE(Button(L"&Go"), nullptr);
  EXPECT_EQ(FindControl(main, L"Button", L"&Nothing"), nullptr);
  EXPECT_EQ(Text(FindControl(main, 105)), L"Archive validation....");
  EXPECT_TRUE(Visible(main));
  RECT r = WindowRect(main);
  // The outer window rectangle is measured, frame included.
  EXPECT_EQ(r.right - r.left, 355);
}

// The WaitUntil checks run in order: first the status text, then the progress, then the check
// state. Once Checked is seen, the text must already read second.txt, since it is read at once
// without waiting.
TEST_F(Fixture, ClickThenPollSeesEveryChange) {
  HWND status = FindControl(main, 105), bar = FindControl(main, 106);
  EXPECT_EQ(ProgressPos(bar), 0);
  EXPECT_FALSE(Checked(status));
  Click(Button(L"&Go"));
  EXPECT_TRUE(WaitUntil([&] { return Text(status) == L"first.txt"; })) << Text(status);
  EXPECT_TRUE(WaitUntil([&] { return ProgressPos(bar) == 100; })) << ProgressPos(bar);
  EXPECT_TRUE(WaitUntil([&] { return Checked(status); }));
  EXPECT_EQ(Text(status), L"second.txt");
}

TEST_F(Fixture, ReadsPaintedPixelsOfAnotherProcess) {
  HWND bar = FindControl(main, 106);
  RECT r{};
  GetClientRect(bar, &r);
  // The pixel sits 5 px in from the bar's right edge at half its height, in client coordinates.
  // CLR_INVALID means the read failed, so the test stops there.
  COLORREF before = ScreenPixel(bar, r.right - 5, r.bottom / 2);
  ASSERT_NE(before, CLR_INVALID);
  Click(Button(L"&Go"));
  ASSERT_TRUE(WaitUntil([&] { return ProgressPos(bar) == 100; }));
  // The pixel is polled until it differs from its colour before the click; the old value is
  // printed in hex on failure.
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(bar, r.right - 5, r.bottom / 2) != before; }))
      << std::hex << before;
}

TEST_F(Fixture, SetTextWritesAnEditBox) {
  HWND edit = FindControl(main, 107);
  EXPECT_TRUE(SetText(edit, L"C:\\Some folder"));
  EXPECT_EQ(Text(edit), L"C:\\Some folder");
}

TEST_F(Fixture, ReadsAndAnswersAMessageBox) {
  // Both answers are given in one process, so the box must open again after each answer.
  for (const wchar_t* answer : {L"&No", L"&Yes"}) {
    SCOPED_TRACE(Narrow(answer));
    Click(Button(L"&Ask"));
    auto box = WaitDialog(p->id(), L"Confirmation");
    ASSERT_TRUE(box) << Describe(p->id());
    EXPECT_EQ(box->owner, main);
    EXPECT_EQ(box->text, L"Close this archive ?");
    EXPECT_TRUE(box->HasButton(L"&Yes") && box->HasButton(L"&No")) << box->buttons.size();
    EXPECT_TRUE(Press(*box, answer));
    // The box must be gone before control 107 is read for the answer's effect.
    EXPECT_TRUE(WaitGone(box->hwnd));
    // "&No" expects "no" in control 107, and "&Yes" expects "yes".
    std::wstring want = std::wstring(answer) == L"&No" ? L"no" : L"yes";
    EXPECT_TRUE(WaitUntil([&] { return Text(FindControl(main, 107)) == want; }));
  }
}

TEST_F(Fixture, TypesIntoAPasswordBox) {
  Click(Button(L"&Pass"));
  auto box = WaitDialog(p->id(), L"This archive is password protected");
  ASSERT_TRUE(box) << Describe(p->id());
  EXPECT_EQ(box->text, L"Please enter the password :");
  // Captions are compared exactly and in order.
  EXPECT_EQ(box->buttons, (std::vector<std::wstring>{L"OK", L"Annuler"}));
  HWND edit = FindControl(box->hwnd, L"Edit", nullptr);
  ASSERT_TRUE(edit);
  Type(edit, L"open sesame");
  // 11 is the length of "open sesame"; the text is polled rather than read at once.
  EXPECT_TRUE(WaitUntil([&] { return Text(edit).size() == 11; }));
  EXPECT_TRUE(Press(*box, L"OK"));
  EXPECT_TRUE(WaitUntil([&] { return Text(FindControl(main, 107)) == L"open sesame"; }))
      << Narrow(Text(FindControl(main, 107)));
}

TEST_F(Fixture, GivesTheFullExitCode) {
  Click(Button(L"&Quit"));
  DWORD code = 0;
  // The whole exit code is compared, so 0x1234 must come back unchanged, not shortened.
  ASSERT_TRUE(p->WaitExit(kWait, &code));
  EXPECT_EQ(code, 0x1234u);
  EXPECT_FALSE(p->Running());
}

TEST_F(Fixture, CaptionCloseEndsTheProgram) {
  CloseByCaptionButton(main);
  DWORD code = 0;
  ASSERT_TRUE(p->WaitExit(kWait, &code));
  EXPECT_EQ(code, 7u);
}

TEST(Recorder, LogsItsCommandLineAndFolder) {
  std::wstring dir = TestFolder();
  std::wstring copy = dir + L"\\with space.exe";
  // The recorder is copied under a name containing a space, so the logged command line shows
  // whether the program path was quoted. FALSE lets the copy overwrite an earlier one.
  ASSERT_TRUE(CopyFileW(BuiltProgram(L"e2e-recorder.exe").c_str(), copy.c_str(), FALSE));
  auto p = Process::Start(copy, L"\"a b\" c", dir);
  ASSERT_TRUE(p);
  DWORD code = 1;
  ASSERT_TRUE(p->WaitExit(kWait, &code));
  EXPECT_EQ(code, 0u);
  auto log = ReadBytes(dir + L"\\with space.log");
  ASSERT_TRUE(log);
  // The log must hold the quoted program path followed by the arguments exactly as passed, ending
  // in CRLF.
  EXPECT_NE(log->find("cmd: \"" + Narrow(copy) + "\" \"a b\" c\r\n"), std::string::npos) << *log;
  EXPECT_NE(log->find("cwd: " + Narrow(dir) + "\r\n"), std::string::npos) << *log;
}

TEST(Screenshot, LandsInTheArtifacts) {
  Shot("e2e-driver-selftest");
  EXPECT_TRUE(IsFile(WindowsPath(LUMO_E2E_ARTIFACTS "/e2e-driver-selftest.png")));
}

}  // namespace
