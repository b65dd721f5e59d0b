// TAccessibility: the IAccessible a control's window answers WM_GETOBJECT with, read as a tool
// reads it (through oleacc's LresultFromObject / ObjectFromLresult), its lifetime against the
// control's and the announcement of state changes.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>
#include <vector>

#include "tests/support/host_window.h"
#include "tests/support/pump.h"
#include "toolkit/accessible.h"

using lumo::test::HostWindow;
using lumo::test::PumpFor;
using lumo::test::PumpUntil;

namespace {

// Defined here: the import library hands out the address of a thunk under that name.
constexpr IID kIAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// These are only the interfaces probed through QueryInterface in AnswersOnlyWhatItHas;
// kIEnumVariant is the one that must be refused.
constexpr IID kIDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIEnumVariant = {0x00020404, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// A control whose window procedure offers every message to its TAccessibility first and passes it
// to the toolkit only when Answer returns false; it starts as a read-only check button named
// "Marker name".
class Marker : public TCustomControl {
 public:
  explicit Marker(TComponent* owner)
      : TCustomControl(owner), access(ROLE_SYSTEM_CHECKBUTTON, STATE_SYSTEM_READONLY) {
    access.Name = L"Marker name";
  }
  TAccessibility access;
  // Returns hwnd_ as it is, null once the window is destroyed, whereas Handle() makes a new
  // window, as the lifetime test relies on.
  HWND Window() const { return hwnd_; }

 protected:
  void WndProc(TMessage& m) override {
    if (!access.Answer(hwnd_, m)) TCustomControl::WndProc(m);
  }
};

// A VT_I4 VARIANT naming a child id; it holds no pointer, so it needs no VariantClear.
VARIANT Child(long id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// CHILDID_SELF addresses the object itself rather than any child.
const VARIANT kSelf = Child(CHILDID_SELF);

// The control's object as a tool gets it: nullptr when the window does not answer.
IAccessible* Ask(HWND h) {
  // Asks for the client object just as a tool does; zero or a negative error code means the window
  // does not answer.
  LRESULT r = SendMessageW(h, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  if (r <= 0) return nullptr;
  IAccessible* acc = nullptr;
  // On success ObjectFromLresult hands back a reference that the caller must Release.
  if (FAILED(ObjectFromLresult(r, kIAccessible, 0, reinterpret_cast<void**>(&acc)))) return nullptr;
  return acc;
}

// A call's HRESULT together with its VT_I4 result, which is -1 when the VARIANT came back without
// an integer, as it does after a failing call.
struct Read {
  HRESULT hr;
  long value;
};

Read RoleOf(IAccessible* acc, VARIANT child = kSelf) {
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = acc->get_accRole(child, &v);
  return {hr, v.vt == VT_I4 ? v.lVal : -1};
}

Read StateOf(IAccessible* acc, VARIANT child = kSelf) {
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = acc->get_accState(child, &v);
  return {hr, v.vt == VT_I4 ? v.lVal : -1};
}

// A null BSTR shows as "(none)"; SysFreeString accepts null, so the failing case needs no branch.
std::wstring NameOf(IAccessible* acc, HRESULT* hr = nullptr, VARIANT child = kSelf) {
  BSTR name = nullptr;
  HRESULT got = acc->get_accName(child, &name);
  if (hr) *hr = got;
  std::wstring s = name ? name : L"(none)";
  SysFreeString(name);
  return s;
}

class Accessible : public ::testing::Test {
 protected:
  void SetUp() override {
    // oleacc marshals the object between ObjectFromLresult and the window through COM, so the
    // thread needs an apartment; TearDown balances the call.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    host = new HostWindow(&owner);
    marker = new Marker(&owner);
    marker->SetParent(host);
    marker->SetBounds(10, 20, 30, 15);
    // Creating the host's window is expected to create the marker's window as well, because the
    // tests read Window() without calling Handle().
    host->Handle();
  }
  void TearDown() override { CoUninitialize(); }
  TComponent owner{nullptr};
  HostWindow* host = nullptr;
  Marker* marker = nullptr;
};

TEST_F(Accessible, ToolsReadTheNameRoleStateAndPlace) {
  IAccessible* acc = Ask(marker->Window());
  ASSERT_NE(acc, nullptr);
  HRESULT hr;
  EXPECT_EQ(NameOf(acc, &hr), L"Marker name");
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(RoleOf(acc).value, ROLE_SYSTEM_CHECKBUTTON);
  EXPECT_EQ(StateOf(acc).value, STATE_SYSTEM_READONLY);
  long x = 0, y = 0, w = 0, h = 0;
  // accLocation reports screen coordinates, so the origin is compared with GetWindowRect, and the
  // size with the 30 by 15 given in SetUp.
  ASSERT_EQ(acc->accLocation(&x, &y, &w, &h, kSelf), S_OK);
  RECT r;
  GetWindowRect(marker->Window(), &r);
  EXPECT_EQ(x, r.left);
  EXPECT_EQ(y, r.top);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 15);
  long children = -1;
  EXPECT_EQ(acc->get_accChildCount(&children), S_OK);
  EXPECT_EQ(children, 0);
  IDispatch* parent = nullptr;
  EXPECT_EQ(acc->get_accParent(&parent), S_OK);
  ASSERT_NE(parent, nullptr) << "the window's own object";
  parent->Release();
  // The state the control sets, and what its window adds.
  const struct {
    const char* label;
    long set;
    bool visible, enabled;
    long want;
  } cases[] = {
      {"checked", STATE_SYSTEM_READONLY | STATE_SYSTEM_CHECKED, true, true,
       STATE_SYSTEM_READONLY | STATE_SYSTEM_CHECKED},
      {"hidden", STATE_SYSTEM_READONLY, false, true,
       STATE_SYSTEM_READONLY | STATE_SYSTEM_INVISIBLE},
      {"disabled", STATE_SYSTEM_READONLY, true, false,
       STATE_SYSTEM_READONLY | STATE_SYSTEM_UNAVAILABLE},
      {"plain", 0, true, true, 0},
  };
  // The rows run in order on one control, so "plain" also proves that making the window visible
  // and enabled again removes the INVISIBLE and UNAVAILABLE bits the earlier rows added.
  for (const auto& c : cases) {
    marker->access.SetState(marker->Window(), c.set);
    marker->SetVisible(c.visible);
    marker->SetEnabled(c.enabled);
    EXPECT_EQ(StateOf(acc).value, c.want) << c.label;
  }
  EXPECT_EQ(acc->Release(), 1u) << "no reference left behind but the control's";
}

// One object per window, for the client area only; every other question has its standard
// "no" and leaves the answer empty.
TEST_F(Accessible, AnswersOnlyWhatItHas) {
  // Returning 0 for OBJID_WINDOW leaves the system to build the standard window object.
  EXPECT_EQ(SendMessageW(marker->Window(), WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_WINDOW)), 0)
      << "the window's own object is the system's";
  IAccessible* acc = Ask(marker->Window());
  IAccessible* again = Ask(marker->Window());
  ASSERT_NE(acc, nullptr);
  // Both calls return the same object, and each call added a reference, so the second one is
  // released here.
  EXPECT_EQ(acc, again);
  again->Release();
  for (const IID* iid : {&kIUnknown, &kIDispatch, &kIAccessible}) {
    void* p = nullptr;
    EXPECT_EQ(acc->QueryInterface(*iid, &p), S_OK);
    EXPECT_EQ(p, acc);
    if (p) acc->Release();
  }
  // The pointer starts non-null so the check shows that a refused QueryInterface writes nullptr
  // into it, as COM requires.
  void* none = &none;
  EXPECT_EQ(acc->QueryInterface(kIEnumVariant, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // The object reports no children, so child id 1 names nothing and every call about it must be
  // refused.
  const VARIANT other = Child(1);
  VARIANT v;
  VariantInit(&v);
  BSTR text = nullptr;
  long n = 0;
  IDispatch* d = nullptr;
  UINT count = 0;
  HRESULT nameOfChild;
  // It is read before the table so that its HRESULT can sit in a row beside the others.
  NameOf(acc, &nameOfChild, other);
  const struct {
    const char* label;
    HRESULT got, want;
  } cases[] = {
      {"name of a child", nameOfChild, E_INVALIDARG},
      {"role of a child", RoleOf(acc, other).hr, E_INVALIDARG},
      {"state of a child", StateOf(acc, other).hr, E_INVALIDARG},
      {"place of a child", acc->accLocation(&n, &n, &n, &n, other), E_INVALIDARG},
      {"child", acc->get_accChild(kSelf, &d), E_INVALIDARG},
      {"value", acc->get_accValue(kSelf, &text), DISP_E_MEMBERNOTFOUND},
      {"description", acc->get_accDescription(kSelf, &text), DISP_E_MEMBERNOTFOUND},
      {"help", acc->get_accHelp(kSelf, &text), DISP_E_MEMBERNOTFOUND},
      {"help topic", acc->get_accHelpTopic(&text, kSelf, &n), DISP_E_MEMBERNOTFOUND},
      {"shortcut", acc->get_accKeyboardShortcut(kSelf, &text), DISP_E_MEMBERNOTFOUND},
      {"default action", acc->get_accDefaultAction(kSelf, &text), DISP_E_MEMBERNOTFOUND},
      {"focus", acc->get_accFocus(&v), DISP_E_MEMBERNOTFOUND},
      {"selection", acc->get_accSelection(&v), DISP_E_MEMBERNOTFOUND},
      {"select", acc->accSelect(SELFLAG_TAKEFOCUS, kSelf), DISP_E_MEMBERNOTFOUND},
      {"navigate", acc->accNavigate(NAVDIR_NEXT, kSelf, &v), DISP_E_MEMBERNOTFOUND},
      {"hit test", acc->accHitTest(0, 0, &v), DISP_E_MEMBERNOTFOUND},
      {"do default action", acc->accDoDefaultAction(kSelf), DISP_E_MEMBERNOTFOUND},
      {"set name", acc->put_accName(kSelf, nullptr), E_NOTIMPL},
      {"set value", acc->put_accValue(kSelf, nullptr), E_NOTIMPL},
      {"type info count", acc->GetTypeInfoCount(&count), E_NOTIMPL},
  };
  // Every row's call ran when the table was built, top to bottom; the loop only compares the
  // results.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
  // No failing getter may hand back a string or an object, otherwise the test would leak it.
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(d, nullptr);
  acc->Release();
}

// A tool may hold the object past the control and its window: it then gets an error, and its
// last Release frees the object.
TEST_F(Accessible, AHeldObjectOutlivesTheWindowAndAnswersWithAnError) {
  IAccessible* first = Ask(marker->Window());
  ASSERT_NE(first, nullptr);
  // Only the window goes; the control and its TAccessibility live on.
  marker->DestroyHandle();
  HRESULT hr;
  NameOf(first, &hr);
  EXPECT_EQ(hr, CO_E_OBJNOTCONNECTED) << "after the window";
  // Handle() makes a new window, and that window answers with an object of its own.
  IAccessible* second = Ask(marker->Handle());
  ASSERT_NE(second, nullptr) << "a new window answers with a new object";
  EXPECT_NE(second, first);
  EXPECT_EQ(NameOf(second), L"Marker name");
  // After the control is gone, each object is held only by the test, so both must still answer and
  // then be freed by their last Release.
  delete marker;
  marker = nullptr;
  long n;
  IDispatch* parent = nullptr;
  for (IAccessible* acc : {first, second}) {
    NameOf(acc, &hr);
    EXPECT_EQ(hr, CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(RoleOf(acc).hr, CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(StateOf(acc).hr, CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(acc->accLocation(&n, &n, &n, &n, kSelf), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(acc->get_accChildCount(&n), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(acc->get_accParent(&parent), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(acc->Release(), 0u) << "the tool's reference was the last";
  }
}

// An out-of-context hook calls back on this thread from its message queue, so events are counted
// only while a pump runs.
std::vector<HWND> g_changed;

void CALLBACK StateChanged(HWINEVENTHOOK, DWORD, HWND h, LONG object, LONG child, DWORD, DWORD) {
  // Only the client object itself counts; state events for other objects are ignored.
  if (object == OBJID_CLIENT && child == CHILDID_SELF) g_changed.push_back(h);
}

// A tool hears of each change of state without asking again and again; a state set to what it
// already is says nothing.
TEST_F(Accessible, ChangesOfStateAreAnnounced) {
  g_changed.clear();
  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, nullptr, StateChanged,
                      GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_TRUE(hook);
  const HWND h = marker->Window();
  // Counts only this window's events, because other windows of the process can also change state.
  auto seen = [&] { return std::count(g_changed.begin(), g_changed.end(), h); };
  marker->access.SetState(h, STATE_SYSTEM_READONLY | STATE_SYSTEM_CHECKED);
  EXPECT_TRUE(PumpUntil([&] { return seen() == 1; }));
  // Setting the same state again must announce nothing.
  marker->access.SetState(h, STATE_SYSTEM_READONLY | STATE_SYSTEM_CHECKED);
  marker->access.SetState(nullptr, STATE_SYSTEM_READONLY);  // no window: no one to tell
  // This gives any wrong announcement time to arrive before the count is checked.
  PumpFor(200);
  EXPECT_EQ(seen(), 1);
  // Without a window nothing is announced, yet the new state is still stored.
  EXPECT_EQ(marker->access.State(), STATE_SYSTEM_READONLY);
  marker->access.SetState(h, 0);
  EXPECT_TRUE(PumpUntil([&] { return seen() == 2; }));
  UnhookWinEvent(hook);
}

}  // namespace
