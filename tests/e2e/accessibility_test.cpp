// Names, roles and states as a screen reader reads them: from this process, through the
// system's accessibility interfaces (oleacc's objects for the standard controls, the program's
// own for the lamps).
#include <oleacc.h>

#include <algorithm>
#include <vector>

#include "lumo_fixture.h"

using namespace lumo::e2e;

namespace {

// Defined here: the import library hands out the address of a thunk under that name.
constexpr IID kIAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

struct Read {
  std::string name;
  long role = -1;
  long state = -1;
  RECT place = {-1, -1, -1, -1};  // left, top, right, bottom on the screen
};

Read Accessible(HWND h) {
  Read r;
  IAccessible* acc = nullptr;
  HRESULT hr = AccessibleObjectFromWindow(h, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                          reinterpret_cast<void**>(&acc));
  if (FAILED(hr) || !acc) {
    r.name = "error " + std::to_string(static_cast<unsigned long>(hr));
    return r;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (acc->get_accName(self, &name) == S_OK && name) r.name = Narrow(name);
  SysFreeString(name);
  VARIANT role;
  VariantInit(&role);
  if (acc->get_accRole(self, &role) == S_OK && role.vt == VT_I4) r.role = role.lVal;
  VARIANT state;
  VariantInit(&state);
  if (acc->get_accState(self, &state) == S_OK && state.vt == VT_I4) r.state = state.lVal;
  long x, y, width, height;
  if (acc->accLocation(&x, &y, &width, &height, self) == S_OK)
    r.place = {x, y, x + width, y + height};
  acc->Release();
  return r;
}

// Wine 8's oleacc has no object for the button class: its buttons report the generic role of
// a window's client area.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

class Accessibility : public LumoTest {
 protected:
  void SetUp() override {
    LumoTest::SetUp();
    CoInitialize(nullptr);
  }
  void TearDown() override { CoUninitialize(); }
};

// The folder box is named by its label, which lies right before it; buttons and the check box
// by their texts without the mnemonic mark.
TEST_F(Accessibility, EveryIdleControlHasItsNameAndRole) {
  ArchiveSpec spec = ThreeFiles();
  spec.runCommand = "ten.txt";
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  const struct {
    HWND control;
    const char* name;
    long role;
  } cases[] = {
      {rep, "Extract to :", ROLE_SYSTEM_TEXT},
      {Button(L"&Extract"), "Extract", ROLE_SYSTEM_PUSHBUTTON},
      {Button(L"&Cancel"), "Cancel", ROLE_SYSTEM_PUSHBUTTON},
      {Button(L"A&bout"), "About", ROLE_SYSTEM_PUSHBUTTON},
      {cexec, "Execute after extraction :", ROLE_SYSTEM_CHECKBUTTON},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read got = Accessible(c.control);
    EXPECT_EQ(got.name, c.name);
    const bool wineButton = UnderWine() && c.role != ROLE_SYSTEM_TEXT;
    EXPECT_EQ(got.role, wineButton ? ROLE_SYSTEM_CLIENT : c.role);
  }
  CloseByCaptionButton(main);
  ExpectEnd(0);
}

// The status line, which paints itself, reads as static text with its current caption.
TEST_F(Accessibility, StatusLineIsStaticTextWithItsCaption) {
  ASSERT_NO_FATAL_FAILURE(Start(ThreeFiles()));
  Press(L"&Extract");
  ASSERT_TRUE(WaitUntil([&] { return Visible(status); })) << Why();
  // A window of the static class: Windows' oleacc reads it as static text (Wine 8's, like its
  // buttons, as a plain client area).
  EXPECT_EQ(Narrow(ClassOf(status)), "Static");
  Read got = Accessible(status);
  EXPECT_EQ(got.role, UnderWine() ? ROLE_SYSTEM_CLIENT : ROLE_SYSTEM_STATICTEXT);
  EXPECT_FALSE(got.name.empty());
  EXPECT_EQ(got.name, Narrow(Text(status)).substr(0, got.name.size()));
  ExpectEnd(0);
}

// The animated icon is a window of the system's animation class, which Windows' oleacc reads
// as an animation (Wine 8's as a plain client area), named by its text.
TEST_F(Accessibility, AnimatedIconIsAnAnimationWithAName) {
  ASSERT_NO_FATAL_FAILURE(Start(ThreeFiles()));
  HWND icon = FindControl(main, LUMO_ID_GANIM);
  ASSERT_TRUE(icon) << Why();
  EXPECT_EQ(Narrow(ClassOf(icon)), "SysAnimate32");
  Read got = Accessible(icon);
  EXPECT_EQ(got.name, "Extracting");
  EXPECT_EQ(got.role, UnderWine() ? ROLE_SYSTEM_CLIENT : ROLE_SYSTEM_ANIMATION);
  CloseByCaptionButton(main);
  ExpectEnd(0);
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// An archive whose run-after file no program opens: after the run the error box holds the
// window with both lamps lit.
ArchiveSpec RunAfterFails() {
  ArchiveSpec spec = ThreeFiles();
  spec.files.push_back({"C:\\src\\notes.lumonone", "no program opens this"});
  spec.runCommand = "notes.lumonone";
  return spec;
}

// The lamps, which we paint, read as read-only check boxes named by the labels beside them,
// unchecked and invisible while idle, checked once the run has lit them, in their places.
TEST_F(Accessibility, LampsAreCheckBoxesNamedByTheirLabelsAndCheckedOnceLit) {
  ASSERT_NO_FATAL_FAILURE(Start(RunAfterFails()));
  const struct {
    HWND lamp;
    HWND label;
    const char* name;
  } lamps[] = {
      {FindControl(main, LUMO_ID_LED1), FindControl(main, LUMO_ID_LABEL2), "Extraction finished."},
      {FindControl(main, LUMO_ID_LED2), FindControl(main, LUMO_ID_LABEL4), "Close archive."},
  };
  auto expectLamps = [&](long state, const char* when) {
    for (const auto& l : lamps) {
      SCOPED_TRACE(std::string(l.name) + ", " + when);
      ASSERT_TRUE(l.lamp && l.label) << Why();
      Read got = Accessible(l.lamp);
      EXPECT_EQ(got.name, l.name);
      EXPECT_EQ(got.name, Narrow(Text(l.label))) << "the label's own text";
      EXPECT_EQ(got.role, ROLE_SYSTEM_CHECKBUTTON);
      EXPECT_EQ(got.state, state) << std::hex << got.state;
      RECT r;
      GetWindowRect(l.lamp, &r);
      EXPECT_TRUE(EqualRect(&got.place, &r)) << Describe(got.place) << " for " << Describe(r);
      EXPECT_EQ(r.right - r.left, 12);
      EXPECT_EQ(r.bottom - r.top, 13);
    }
  };
  expectLamps(STATE_SYSTEM_READONLY | STATE_SYSTEM_INVISIBLE, "idle");
  Press(L"&Extract");
  Watch();
  Dialog box = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Error executing the file !");
  expectLamps(STATE_SYSTEM_READONLY | STATE_SYSTEM_CHECKED, "lit");
  Answer(box, L"OK");
  ExpectEnd(0);
}

std::vector<HWND> g_changed;  // windows whose state changed, as the hook saw them

void CALLBACK StateChanged(HWINEVENTHOOK, DWORD, HWND h, LONG object, LONG child, DWORD, DWORD) {
  if (object == OBJID_CLIENT && child == CHILDID_SELF) g_changed.push_back(h);
}

// Each lamp that lights tells listening tools once (EVENT_OBJECT_STATECHANGE), so that a screen
// reader hears the end of the run without polling the lamps.
TEST_F(Accessibility, LampsAnnounceTheirLightingOnce) {
  ASSERT_NO_FATAL_FAILURE(Start(RunAfterFails()));
  const HWND lamps[] = {FindControl(main, LUMO_ID_LED1), FindControl(main, LUMO_ID_LED2)};
  ASSERT_TRUE(lamps[0] && lamps[1]) << Why();
  g_changed.clear();
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, nullptr,
                                       StateChanged, p->id(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_TRUE(hook);
  auto heard = [&](HWND lamp) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return std::count(g_changed.begin(), g_changed.end(), lamp);
  };
  Press(L"&Extract");
  Watch();
  Dialog box = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Error executing the file !");
  EXPECT_TRUE(WaitUntil([&] { return heard(lamps[0]) >= 1 && heard(lamps[1]) >= 1; }))
      << "announcements: " << heard(lamps[0]) << " and " << heard(lamps[1]) << " of "
      << g_changed.size();
  Answer(box, L"OK");
  ExpectEnd(0);
  EXPECT_EQ(heard(lamps[0]), 1);
  EXPECT_EQ(heard(lamps[1]), 1);
  UnhookWinEvent(hook);
}

std::vector<HWND> g_named;  // windows whose name changed, as the hook saw them

void CALLBACK NameChanged(HWINEVENTHOOK, DWORD, HWND h, LONG object, LONG child, DWORD, DWORD) {
  if (child == CHILDID_SELF && (object == OBJID_WINDOW || object == OBJID_CLIENT))
    g_named.push_back(h);
}

// Each new file name on the status line is announced: a screen reader hears the name change
// (EVENT_OBJECT_NAMECHANGE) without polling the window.
TEST_F(Accessibility, StatusLineAnnouncesEachNewName) {
  ArchiveSpec spec = ThreeFiles();
  ASSERT_NO_FATAL_FAILURE(Start(spec));
  g_named.clear();
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                       NameChanged, p->id(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_TRUE(hook);
  Press(L"&Extract");
  // Out-of-context events arrive through this thread's message queue.
  auto seen = [&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return std::count(g_named.begin(), g_named.end(), status) >= 3;
  };
  EXPECT_TRUE(WaitUntil(seen)) << "announcements of the status line: "
                               << std::count(g_named.begin(), g_named.end(), status) << " of "
                               << g_named.size();
  UnhookWinEvent(hook);
  ExpectEnd(0);
}

}  // namespace
