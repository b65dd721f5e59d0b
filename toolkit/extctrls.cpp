#include "toolkit/extctrls.h"

#include <commctrl.h>

#include "toolkit/application.h"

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
  if (Taskbar) Application.TaskbarProgress(position - Min, Max - Min);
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

namespace {
// The live timers: a message that arrives after its timer has gone finds nothing here.
constexpr int kMaxTimers = 8;
TTimer* g_timers[kMaxTimers];
}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  for (TTimer*& slot : g_timers)
    if (!slot) {
      slot = this;
      break;
    }
}

TTimer::~TTimer() {
  enabled_ = false;
  Update();
  for (TTimer*& slot : g_timers)
    if (slot == this) slot = nullptr;
}

void TTimer::Dispatch(UINT_PTR id) {
  for (TTimer* t : g_timers)
    if (t && reinterpret_cast<UINT_PTR>(t) == id) {
      t->Fire();
      return;
    }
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
  HWND h = Application.Handle();
  UINT_PTR id = reinterpret_cast<UINT_PTR>(this);
  if (running_) KillTimer(h, id);
  running_ = wanted && SetTimer(h, id, interval_, nullptr) != 0;
}

void TTimer::Fire() {
  if (enabled_) OnTimer(this);
}
