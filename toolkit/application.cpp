#include "toolkit/application.h"

#include <commctrl.h>
#include <shobjidl.h>

#include "toolkit/forms.h"
#include "toolkit/msgbox.h"
#include "toolkit/window_names.h"

TApplication Application;

namespace {
const wchar_t kAppClass[] = LUMO_CLASS_APPLICATION;
// Defined here: the import library would bring its whole table of identifiers.
constexpr GUID kTaskbarListClass = {
    0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
constexpr GUID kTaskbarList3 = {
    0xEA1AFB91, 0x9E28, 0x4B86, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};
}  // namespace

void RestrictDllSearch() {
  using SetDirs = BOOL(WINAPI*)(DWORD);
  HMODULE k = GetModuleHandleW(L"kernel32.dll");
  auto set = k ? reinterpret_cast<SetDirs>(
                     reinterpret_cast<void*>(GetProcAddress(k, "SetDefaultDllDirectories")))
               : nullptr;
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryW(L"");  // drops the current folder from the older search order
}

void TApplication::Initialize() {
  RestrictDllSearch();
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
}

void TApplication::SetTitle(const wchar_t* title) {
  title_ = title;
  if (handle_) SetWindowTextW(handle_, title);
}

HWND TApplication::Handle() {
  if (handle_) return handle_;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = kAppClass;
  RegisterClassExW(&wc);
  taskbarMade_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
  // A zero-sized window: it only carries the task-bar button and owns the forms.
  handle_ = CreateWindowExW(0, kAppClass, title_ ? title_ : L"",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                            0, nullptr, nullptr, wc.hInstance, nullptr);
  return handle_;
}

LRESULT CALLBACK TApplication::WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg && msg == Application.taskbarMade_) {
    Application.TaskbarButtonMade();
    return 0;
  }
  switch (msg) {
    case CM_TASKBARPROGRESS:
      Application.TaskbarProgress(static_cast<int>(wp), static_cast<int>(lp));
      return 0;
    case WM_CLOSE:  // from the task bar
      Application.Terminate();
      return 0;
    case WM_SETFOCUS:
    case WM_ACTIVATE: {
      TForm* main = Application.MainForm();
      if (main && main->HandleAllocated() && IsWindowVisible(main->Handle()) &&
          IsWindowEnabled(main->Handle()) && (msg == WM_SETFOCUS || LOWORD(wp) != WA_INACTIVE))
        SetFocus(main->Handle());
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

void TApplication::TaskbarButtonMade() {
  // Made again when the shell restarts: the object of the old task bar goes with it.
  if (taskbar_) taskbar_->Release();
  taskbar_ = nullptr;
  // COM only now: a system without a task bar never loads it for us.
  HMODULE ole = StartCom();
  using Create = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
  auto create = ole ? reinterpret_cast<Create>(
                          reinterpret_cast<void*>(GetProcAddress(ole, "CoCreateInstance")))
                    : nullptr;
  ITaskbarList3* t = nullptr;
  if (!create || FAILED(create(kTaskbarListClass, nullptr, CLSCTX_INPROC_SERVER, kTaskbarList3,
                               reinterpret_cast<void**>(&t))))
    return;
  if (SUCCEEDED(t->HrInit()))
    taskbar_ = t;
  else
    t->Release();
}

void TApplication::TaskbarProgress(int position, int max) {
  if (taskbar_) taskbar_->SetProgressValue(handle_, position, max);
}

void TApplication::TaskbarError() {
  if (taskbar_) taskbar_->SetProgressState(handle_, TBPF_ERROR);
}

void TApplication::AddForm(TForm& form) {
  form.SetOwnerWindow(Handle());
  if (main_) return;
  main_ = &form;
  form.OnClose = TNotifyEvent::Bind<&TApplication::MainFormClosed>(this);
}

TForm* TApplication::FormOfWindow(HWND root) const {
  return root && handle_ && GetWindow(root, GW_OWNER) == handle_ ? TForm::OfWindow(root) : nullptr;
}

void TApplication::DispatchOne(MSG& msg) {
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (TForm* form = FormOfWindow(root)) {
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) form->RelayHint(msg);
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
      form->SelectNext(GetKeyState(VK_SHIFT) >= 0);
      return;
    }
    // Accelerator keys, Enter and Esc (which no control of ours answers), arrow keys.
    if (IsDialogMessageW(root, &msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void TApplication::Run() {
  Handle();
  if (TForm* main = MainForm()) {
    ShowWindow(handle_, SW_SHOWNOACTIVATE);
    main->Show();
  }
  MSG msg;
  while (!terminated_) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0 || r == -1) break;
    DispatchOne(msg);
  }
  EnumThreadWindows(GetCurrentThreadId(), HideForm, reinterpret_cast<LPARAM>(this));
}

BOOL CALLBACK TApplication::HideForm(HWND window, LPARAM application) {
  if (reinterpret_cast<TApplication*>(application)->FormOfWindow(window))
    ShowWindow(window, SW_HIDE);
  return TRUE;
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  // Wakes the loop if it waits; a modal box's own loop takes no notice of it.
  PostMessageW(Handle(), WM_NULL, 0, 0);
}

void TApplication::ShowException(const wchar_t* text) {
  ShowError(BoxOwner(), text);
  exitCode_ = 1;
  Terminate();
}

void TApplication::ResetForTests() {
  main_ = nullptr;
  terminated_ = false;
  exitCode_ = 0;
}

HWND BoxOwner() {
  HWND active = GetActiveWindow();
  if (active && Application.FormOfWindow(active)) return active;
  TForm* main = Application.MainForm();
  if (main && main->HandleAllocated() && IsWindowVisible(main->Handle())) return main->Handle();
  return active;
}

void PeekQueue() {
  // Often enough for the system to see a live window, rarely enough to cost nothing.
  static DWORD last;
  DWORD now = GetTickCount();
  if (last != 0 && now - last < 50) return;
  last = now ? now : 1;
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
}
