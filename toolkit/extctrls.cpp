#include "toolkit/extctrls.h"

#include <commctrl.h>

void TPanel::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.ExStyle |= WS_EX_CONTROLPARENT;
}

void TBevel::Paint() {
  RECT r = ClientRect();
  DrawEdge(Canvas().Handle(), &r, EDGE_ETCHED, Shape == bsTopLine ? BF_TOP : BF_RECT);
}

void TProgressBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = PROGRESS_CLASSW;
  p.Style &= ~WS_CLIPCHILDREN;
}

void TProgressBar::HandleCreated() {
  SendMessageW(hwnd_, PBM_SETRANGE32, Min, Max);
  SendMessageW(hwnd_, PBM_SETPOS, position_, 0);
}

void TProgressBar::SetPosition(int position) {
  if (position < Min) position = Min;
  if (position > Max) position = Max;
  // The run reports after every 4 KB written; telling the bar an unchanged value only costs.
  if (hwnd_ && position == position_) return;
  position_ = position;
  if (!hwnd_) return;
  // The window that owns the form carries the task bar button (the application's).
  if (Taskbar)
    if (HWND owner = GetWindow(GetAncestor(hwnd_, GA_ROOT), GW_OWNER))
      SendMessageW(owner, CM_TASKBARPROGRESS, position - Min, Max - Min);
  // With visual styles the bar slides up to a higher position on timers, which do not run while
  // the extraction holds the thread, and draws a lower one at once: so each position is reached
  // from one above it (above the maximum, the range grows for that moment).
  const bool top = position >= Max;
  if (top) SendMessageW(hwnd_, PBM_SETRANGE32, Min, Max + 1);
  SendMessageW(hwnd_, PBM_SETPOS, position + 1, 0);
  if (top) SendMessageW(hwnd_, PBM_SETRANGE32, Min, Max);
  SendMessageW(hwnd_, PBM_SETPOS, position, 0);
  UpdateWindow(hwnd_);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  // Its timer goes with it, and a WM_TIMER already queued finds no window to go to.
  if (window_) DestroyWindow(window_);
}

void CALLBACK TTimer::Tick(HWND window, UINT, UINT_PTR, DWORD) {
  if (auto* t = reinterpret_cast<TTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA))) t->Fire();
}

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  Update();
}

void TTimer::SetInterval(unsigned ms) {
  interval_ = ms;
  Update();
}

void TTimer::Update() {
  const bool wanted = enabled_ && interval_ > 0 && OnTimer;
  if (!running_ && !wanted) return;
  if (!window_) {
    // A message-only window of its own: the timer needs no table and no other window.
    window_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              nullptr);
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  if (running_) KillTimer(window_, 1);
  running_ = wanted && SetTimer(window_, 1, interval_, Tick) != 0;
}

void TTimer::Fire() {
  if (enabled_) OnTimer(this);
}
