// Panel, bevel, progress bar and the timer component.
#pragma once

#include "toolkit/control.h"

// A plain container painted in its colour; its windowless children are painted on it.
class TPanel : public TCustomControl {
 public:
  explicit TPanel(TComponent* owner) : TCustomControl(owner) {}

 protected:
  void CreateParams(TCreateParams& p) override;
};

enum TBevelShape : unsigned char { bsFrame, bsTopLine };

// A lowered 3D frame or line drawn on the parent.
class TBevel : public TGraphicControl {
 public:
  explicit TBevel(TComponent* owner) : TGraphicControl(owner) {}
  TBevelShape Shape = bsFrame;

 protected:
  void Paint() override;
};

class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* owner) : TWinControl(owner) {}
  int Min = 0;
  int Max = 100;
  // The position is shown on the task bar button too.
  bool Taskbar = false;
  int Position() const { return position_; }
  // Moves the bar and paints it at once.
  void SetPosition(int position);

 protected:
  void CreateParams(TCreateParams& p) override;
  void HandleCreated() override;

 private:
  int position_ = 0;
};

// A window timer. OnTimer runs from the message loop every Interval milliseconds while the
// timer is enabled and has a handler. Each timer runs on a message-only window of its own.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  TNotifyEvent OnTimer;
  void Fire();

 private:
  static void CALLBACK Tick(HWND window, UINT, UINT_PTR, DWORD);
  void Update();
  HWND window_ = nullptr;  // made when the timer first runs
  bool enabled_ = true;
  bool running_ = false;
  unsigned interval_ = 1000;
};
