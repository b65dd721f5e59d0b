// Controls: the base of everything on a window.
//
// How to derive:
// - A windowless control (a bevel, a label drawn by us): derive from TGraphicControl and
//   override Paint(), drawing on Canvas() in coordinates where (0, 0) is the control's
//   top-left corner. The parent's WM_PAINT paints it; Invalidate() asks for a paint later,
//   PaintNow() draws it at once on the parent's window.
// - A self-painting windowed control: derive from TCustomControl and override Paint(). One
//   that assistive tools must be able to read (a lamp) needs a window: toolkit/accessible.h.
// - A standard Windows control (button, edit, progress bar): derive from TWinControl and
//   override CreateParams() to set ClassName (L"BUTTON", ...) and the style bits; the window is
//   subclassed, so unhandled messages reach the class's own procedure. Notifications that the
//   control sends to its parent (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*, WM_DRAWITEM) come back
//   to the control itself as CN_BASE + message; override WndProc() to handle them. Such a
//   control's mouse messages are its class's alone: its clicks come from its notification.
// - A form: derive from TWinControl or TCustomControl with no Parent; the default
//   CreateParams() makes a top-level captioned window (override it for other styles).
//
// Windows are created lazily: Handle() creates the window (its parents' windows first, then
// its windowed children's). Every message goes through the virtual WndProc(TMessage&); call
// the base class's WndProc for what you do not handle. A derived class that handles
// WM_DESTROY must call DestroyHandle() in its own destructor, since the base destructor runs
// after the derived part is gone.
//
// Ownership: the owner (TComponent) deletes a control; a parent only shows it. Deleting a
// parent detaches its children (they are not deleted by it).
//
// Painting: every paint goes through PaintTo(dc, x, y) / PaintHandler(dc), so WM_PAINT,
// WM_PRINTCLIENT and a test's memory bitmap all take the same road.
#pragma once

#include <windows.h>

#include "toolkit/canvas.h"
#include "toolkit/component.h"

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

// Toolkit notifications sent to controls (numbers as the lamp's handlers expect).
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_CHILDSHOWN = CM_BASE + 14;  // to the parent: a windowed child shown or hidden
// To each control of a form after the form has scaled its bounds: WParam the new DPI. Controls
// whose look depends on the DPI (pictures, text-sized labels) follow it here.
constexpr UINT CM_DPICHANGED = CM_BASE + 15;
// To the window that owns a form (the application's): a progress bar of the form that the task
// bar button shows has moved. WParam the position, LParam the maximum, both counted from zero.
constexpr UINT CM_TASKBARPROGRESS = CM_BASE + 16;
// Notifications reflected back to the control that sent them: CN_BASE + WM_COMMAND etc.
constexpr UINT CN_BASE = 0xBC00;

enum TControlStyleFlag : uint32_t {
  csOpaque = 1,        // covers its whole rectangle: the parent need not erase behind it
  csDoubleClicks = 2,  // double-clicks arrive as double-clicks
  csFixedWidth = 4,    // not scaled with its form
  csFixedHeight = 8,
};

class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  virtual bool IsWindowed() const { return false; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  RECT BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  RECT ClientRect() const { return {0, 0, width_, height_}; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);  // sends CM_ENABLEDCHANGED
  TColor Color() const { return color_; }
  void SetColor(TColor c);  // from then on the parent's colour is no longer followed
  bool ParentColor() const { return parentColor_; }

  uint32_t ControlStyle = csDoubleClicks;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;

  // Sends a message straight to WndProc (also for windowless controls).
  LRESULT Perform(UINT msg, WPARAM wp = 0, LPARAM lp = 0);
  virtual void WndProc(TMessage& m);

  // Asks for a paint later (the parent's area for a windowless control).
  virtual void Invalidate();
  // Handles pending paints of the window that shows this control.
  virtual void Update();
  void Repaint() {
    Invalidate();
    Update();
  }
  // Paints the control into `dc` with its top-left corner at (x, y).
  virtual void PaintTo(HDC dc, int x, int y) = 0;

 protected:
  virtual void Click() { OnClick(this); }
  virtual void DblClick() { OnDblClick(this); }
  // The colour changed (by SetColor or from the parent).
  virtual void ColorChanged() { Invalidate(); }

  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  bool parentColor_ = true;
  TColor color_ = clWindow;
};

// A windowless control, painted on its parent's window through its own canvas.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner) : TControl(owner) {}

  TCanvas& Canvas() { return canvas_; }
  // Draws the control at once on its parent's window, without waiting for WM_PAINT.
  // False, and nothing drawn, without a parent, before the parent's window exists (it will
  // paint the control when it does) or while hidden.
  bool PaintNow();
  void PaintTo(HDC dc, int x, int y) override;

 protected:
  virtual void Paint() {}

 private:
  TCanvas canvas_;
};

struct TCreateParams {
  const wchar_t* ClassName;  // nullptr: the toolkit's own class (painted by PaintWindow)
  const wchar_t* Caption;
  DWORD Style;
  DWORD ExStyle;
  int X, Y, Width, Height;
  HWND WndParent;
  HMENU Id;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  bool IsWindowed() const override { return true; }
  bool IsForm() const { return isForm_; }
  void SetParent(TWinControl* parent) override;

  // The window, created (with its parents') when it does not exist yet; nullptr on failure.
  HWND Handle();
  bool HandleAllocated() const { return hwnd_ != nullptr; }
  void HandleNeeded();
  void DestroyHandle();
  // A foreign window to live in when there is no Parent control.
  HWND ParentWindow() const { return parentWindow_; }
  void SetParentWindow(HWND w) { parentWindow_ = w; }

  int ControlCount() const { return controls_.Count(); }
  TControl* Controls(int i) const { return static_cast<TControl*>(controls_.Items(i)); }

  // The brush of Color, for the background and for WM_CTLCOLOR* answers; owned.
  HBRUSH Brush();
  // The window text; kept while there is no window.
  void SetText(const wchar_t* text);
  // The text kept for the control, the window told nothing (false: no memory, unchanged).
  bool KeepText(const wchar_t* text);
  const wchar_t* KeptText() const { return text_ ? text_ : L""; }
  int GetText(wchar_t* buf, int capacity);  // characters copied, zero-terminated
  // The font (not owned); nullptr means the parent's, and at the top the system's.
  HFONT Font() const;
  void SetFont(HFONT f);
  int ControlId = 0;

  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool v) override;
  void Invalidate() override;
  void Update() override;
  void PaintTo(HDC dc, int x, int y) override;
  void WndProc(TMessage& m) override;

  // Used by TControl::SetParent.
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);

 protected:
  virtual void CreateParams(TCreateParams& p);
  // Runs once the window exists, before the windowed children are created.
  virtual void HandleCreated() {}
  // The control's own painting; graphic children are painted after it.
  virtual void PaintWindow(HDC dc) { (void)dc; }
  // Painted by PaintWindow, not by a window class: the toolkit's own class always, a standard
  // control when it says so.
  virtual bool PaintsItself() const { return !defProc_; }
  void PaintHandler(HDC dc);
  void PaintControls(HDC dc);
  void EraseBackground(HDC dc);
  // The window class's own handling (DefWindowProc, or the subclassed control's procedure).
  void DefaultHandler(TMessage& m);
  void ColorChanged() override;
  // The toolkit's window procedure: the class procedure of windows the toolkit paints itself
  // (its own class, forms' classes); standard controls are subclassed with it.
  static LRESULT CALLBACK StaticWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
  bool isForm_ = false;  // set by forms

 private:
  // The handlers of WndProc, one per message: true when the message is answered.
  bool Dispatch(TMessage& m);
  static bool IsToolkitMessage(UINT msg);
  bool WMPaint();
  bool WMPrintClient(TMessage& m);
  bool WMEraseBkgnd(TMessage& m);
  bool WMMouse(TMessage& m);
  bool ReflectNotification(TMessage& m);
  bool CNCtlColor(TMessage& m);
  void WMWindowPosChanged(const TMessage& m);

  void CreateHandle();
  void Subclass(HWND h);
  TControl* GraphicAt(int x, int y) const;
  void ExcludeOpaqueChildren(HDC dc) const;

  WNDPROC defProc_ = nullptr;  // set when a standard control's window is subclassed
  HWND parentWindow_ = nullptr;
  HBRUSH brush_ = nullptr;
  HFONT font_ = nullptr;
  wchar_t* text_ = nullptr;
  TList controls_;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* owner) : TWinControl(owner) {}
  TCanvas& Canvas() { return canvas_; }

 protected:
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;

 private:
  TCanvas canvas_;
};

// The module that holds the program's resources.
HINSTANCE MainInstance();
// The DPI of the monitor the window lies on (GetDpiForWindow where the system has it, else the
// screen's); 96 is 100 %.
int WindowDpi(HWND window);
// The bytes of a raw-data resource of the program, and their count; null when it is missing.
const void* ProgramResource(const wchar_t* name, size_t* size);
// ole32.dll, with COM started on the calling thread (apartment-threaded, as a window's thread
// wants it); nullptr when either fails. Loaded only where a feature needs COM.
HMODULE StartCom();
