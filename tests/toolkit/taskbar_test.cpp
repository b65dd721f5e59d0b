// The task bar button's progress: nothing is asked of COM until the shell says it has made the
// button; from then on a progress bar marked for it shows each new position there, and a
// failure shows the error state. The task bar object is a recorder registered in this process.
#include <gtest/gtest.h>

#include <windows.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "tests/toolkit/test_form.h"
#include "toolkit/application.h"
#include "toolkit/extctrls.h"

using lumo::test::TestForm;

namespace {

constexpr GUID kTaskbarListClass = {
    0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
constexpr GUID kTaskbarList3 = {
    0xEA1AFB91, 0x9E28, 0x4B86, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};
constexpr GUID kUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kClassFactory = {1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

std::vector<std::string> g_calls;
HWND g_button = nullptr;  // the window each call named

// Every call the program may make, written down as text; the rest only answer.
class RecordedTaskbar : public ITaskbarList3 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualGUID(iid, kTaskbarList3) && !IsEqualGUID(iid, kUnknown)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE HrInit() override {
    g_calls.push_back("HrInit");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND h, ULONGLONG done, ULONGLONG total) override {
    g_button = h;
    g_calls.push_back("value " + std::to_string(done) + "/" + std::to_string(total));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND h, TBPFLAG state) override {
    g_button = h;
    g_calls.push_back("state " + std::to_string(state));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }
  ULONG refs = 1;
};

class Factory : public IClassFactory {
 public:
  explicit Factory(RecordedTaskbar* t) : taskbar(t) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualGUID(iid, kClassFactory) && !IsEqualGUID(iid, kUnknown)) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    ++made;
    if (outer) return CLASS_E_NOAGGREGATION;
    return taskbar->QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  RecordedTaskbar* taskbar;
  int made = 0;
};

TEST(Taskbar, ProgressFollowsTheBarOnceTheButtonExistsAndAFailureShowsTheErrorState) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // Static: the application keeps its task bar object for the program's life.
  static RecordedTaskbar taskbar;
  static Factory factory(&taskbar);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kTaskbarListClass, &factory, CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  TestForm f(nullptr);
  f.SetOwnerWindow(Application.Handle());  // one of the program's forms
  auto* bar = static_cast<TProgressBar*>(f.controls[8]);
  bar->Taskbar = true;
  f.Show();
  HWND app = Application.Handle();

  bar->SetPosition(5);
  Application.TaskbarError();
  EXPECT_EQ(factory.made, 0) << "no task bar button yet: COM untouched";
  EXPECT_TRUE(g_calls.empty());

  SendMessageW(app, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
  EXPECT_EQ(factory.made, 1);
  const struct {
    int position;
    const char* call;  // nullptr: nothing new
  } steps[] = {{10, "value 10/100"}, {10, nullptr}, {55, "value 55/100"}, {140, "value 100/100"}};
  std::vector<std::string> want = {"HrInit"};
  for (const auto& s : steps) {
    bar->SetPosition(s.position);
    if (s.call) want.push_back(s.call);
    EXPECT_EQ(g_calls, want) << "after position " << s.position;
  }
  Application.TaskbarError();
  want.push_back("state " + std::to_string(TBPF_ERROR));
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(g_button, app) << "the application's window carries the button";

  // The shell restarted: the old object is let go and a new one made.
  SendMessageW(app, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
  EXPECT_EQ(factory.made, 2);
  EXPECT_EQ(taskbar.refs, 2UL) << "one reference held, the first one released";
  CoRevokeClassObject(cookie);
}

}  // namespace
