/*
 * Holds windowless controls and the window-backed controls that contain them. Each window's
 * messages go through StaticWndProc to WndProc, then to the Dispatch handlers, then to
 * TControl::WndProc, and last to the saved class procedure or DefWindowProcW. Windowless children
 * have no window of their own: their parent paints them in PaintHandler and passes them mouse
 * presses through GraphicAt. Windows are made on demand, parent first and children after it. A
 * child window's notifications return to it as CN_BASE plus the message number.
 */
#include "toolkit/control.h"

#include <objbase.h>
#include <windowsx.h>

#include <cstdlib>
#include <cwchar>

#include "toolkit/window_names.h"

HINSTANCE MainInstance() { return GetModuleHandleW(nullptr); }

int WindowDpi(HWND window) {
  // Windows 10 1607 and later know each monitor's DPI; older ones have one for the screen.
  using ForWindow = UINT(WINAPI*)(HWND);
  // GetDpiForWindow is looked up at run time, so the program still loads where it does not exist.
  // A zero result also falls back to the screen's DPI.
  auto dpiOf = reinterpret_cast<ForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (dpiOf)
    if (UINT dpi = dpiOf(window)) return static_cast<int>(dpi);
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

const void* ProgramResource(const wchar_t* name, size_t* size) {
  HMODULE module = MainInstance();
  // Only RCDATA resources are searched. A missing resource, or one that cannot be loaded or
  // locked, gives nullptr and a size of 0.
  HRSRC res = FindResourceW(module, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
  HGLOBAL h = res ? LoadResource(module, res) : nullptr;
  const void* data = h ? LockResource(h) : nullptr;
  *size = data ? SizeofResource(module, res) : 0;
  return data;
}

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // Unlinking here means the parent never paints or hit-tests a deleted control.
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    // The old area is invalidated while parent_ still points at the old parent, so the space the
    // control leaves gets repainted.
    if (visible_) Invalidate();
    parent_->RemoveControl(this);
  }
  parent_ = parent;
  if (parent_) {
    parent_->InsertControl(this);
    // This takes on the new parent's colour when the control follows its parent's colour.
    Perform(CM_PARENTCOLORCHANGED);
    Invalidate();
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  // Invalidating before and after the change repaints both the area the control leaves and the
  // area it moves into.
  Invalidate();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Invalidate();
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  // A hidden windowless control still has its area repainted by its parent.
  if (parent_ && parent_->HandleAllocated()) {
    RECT r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
  }
}

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor c) {
  // Setting any colour, even the current one, stops the control from following its parent's
  // colour.
  parentColor_ = false;
  if (c == color_) return;
  color_ = c;
  ColorChanged();
}

LRESULT TControl::Perform(UINT msg, WPARAM wp, LPARAM lp) {
  // The message runs through this object's WndProc at once, with no window needed. Result stays 0
  // unless a handler sets it.
  TMessage m = {msg, wp, lp, 0};
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_ENABLEDCHANGED:
      Invalidate();
      break;
    case CM_PARENTCOLORCHANGED:
      // Only a control that follows its parent's colour reacts, and only when the colour really
      // differs. This keeps ColorChanged from running again for no change.
      if (parentColor_ && parent_ && parent_->Color() != color_) {
        color_ = parent_->Color();
        ColorChanged();
      }
      break;
    case WM_LBUTTONUP:
      // A press reaches a windowless control from WMMouse, already in the control's own
      // coordinates.
      if (enabled_) Click();
      break;
    case WM_LBUTTONDBLCLK:
      if (enabled_) {
        // Without csDoubleClicks, a double click is handled as a click.
        if (ControlStyle & csDoubleClicks)
          DblClick();
        else
          Click();
      }
      break;
    default:
      break;
  }
}

void TControl::Invalidate() {
  if (!parent_ || !parent_->HandleAllocated()) return;
  RECT r = BoundsRect();
  // A csOpaque control covers every pixel, so the parent need not erase under it first.
  InvalidateRect(parent_->Handle(), &r, (ControlStyle & csOpaque) ? FALSE : TRUE);
}

void TControl::Update() {
  // A windowless control has no window to update, so the parent's pending paint covers it.
  if (parent_) parent_->Update();
}

// ---- TGraphicControl ----

bool TGraphicControl::PaintNow() {
  // Without the parent's window there is nothing on screen yet: the control is painted
  // with that window when it comes.
  if (!parent_ || !visible_ || !parent_->HandleAllocated()) return false;
  // This paints at once through GetDC, outside WM_PAINT. It returns true only when something was
  // painted.
  HWND h = parent_->Handle();
  HDC dc = GetDC(h);
  if (!dc) return false;
  PaintTo(dc, left_, top_);
  ReleaseDC(h, dc);
  return true;
}

void TGraphicControl::PaintTo(HDC dc, int x, int y) {
  // The origin moves to the control's corner and the clip is its size. For example, a control at
  // (10, 20) sized 30x15 draws at (0, 0) and lands at (10, 20), clipped to 30x15. RestoreDC then
  // returns the caller's context unchanged.
  int saved = SaveDC(dc);
  OffsetViewportOrgEx(dc, x, y, nullptr);
  IntersectClipRect(dc, 0, 0, width_, height_);
  // The canvas holds the context only while Paint runs. Afterwards its drawing calls return at
  // once.
  canvas_.SetHandle(dc);
  Paint();
  canvas_.SetHandle(nullptr);
  RestoreDC(dc, saved);
}

// ---- TWinControl ----

namespace {
const wchar_t kClassName[] = LUMO_CLASS_CONTROL;

bool RegisterToolkitClass(WNDPROC proc) {
  static bool done = false;
  if (done) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = MainInstance();
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kClassName;
  // A class that is already registered also counts as done. On any other failure `done` stays
  // false, so the next call tries again.
  done = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return done;
}

// The copy comes from malloc and is released with std::free. When memory runs out, the result is
// nullptr.
wchar_t* CopyText(const wchar_t* s) {
  if (!s) return nullptr;
  size_t n = wcslen(s) + 1;
  wchar_t* copy = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
  if (copy) wmemcpy(copy, s, n);
  return copy;
}
}  // namespace

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Children belong to their owners; they only lose their parent here.
  while (controls_.Count() > 0) {
    // Children are unlinked newest first. Their owners delete them; this destructor does not.
    TControl* c = Controls(controls_.Count() - 1);
    controls_.Delete(controls_.Count() - 1);
    c->parent_ = nullptr;
  }
  DestroyHandle();
  if (brush_) DeleteObject(brush_);
  std::free(text_);
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // A control moving to a parent that has a window keeps its own window. Otherwise its window is
  // destroyed, and HandleNeeded makes it again later.
  if (hwnd_) {
    if (parent && parent->HandleAllocated())
      ::SetParent(hwnd_, parent->Handle());
    else
      DestroyHandle();
  }
  TControl::SetParent(parent);
  // Placed on a parent that already has its window: this one is needed too.
  if (parent_ && parent_->HandleAllocated() && !hwnd_) HandleNeeded();
}

void TWinControl::InsertControl(TControl* c) { controls_.Add(c); }

void TWinControl::RemoveControl(TControl* c) { controls_.Remove(c); }

HWND TWinControl::Handle() {
  HandleNeeded();
  return hwnd_;
}

void TWinControl::HandleNeeded() {
  if (hwnd_) return;
  // The parent's window comes first. Making it also makes the windowed children, which is why
  // hwnd_ may already be set afterwards. Under a parent without a window, nothing is made.
  if (parent_) {
    parent_->HandleNeeded();
    if (hwnd_) return;  // made while the parent created its children
    if (!parent_->HandleAllocated()) return;
  }
  CreateHandle();
}

void TWinControl::CreateParams(TCreateParams& p) {
  p.ClassName = nullptr;
  p.Caption = text_ ? text_ : L"";
  p.ExStyle = 0;
  // On a parent control or a foreign parent window, the control is a child, and ControlId becomes
  // the id that its WM_COMMAND carries. Without either, it gets a captioned top-level window.
  if (parent_ || parentWindow_) {
    p.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    p.WndParent = parent_ ? parent_->hwnd_ : parentWindow_;
    p.Id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId));
  } else {
    p.Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    p.WndParent = nullptr;
    p.Id = nullptr;
  }
  if (visible_) p.Style |= WS_VISIBLE;
  if (!enabled_) p.Style |= WS_DISABLED;
  p.X = left_;
  p.Y = top_;
  p.Width = width_;
  p.Height = height_;
}

void TWinControl::CreateHandle() {
  TCreateParams p = {};
  CreateParams(p);
  // A null class name selects the toolkit's own class. A subclass that names a standard class
  // keeps that class's procedure.
  const bool own = p.ClassName == nullptr;
  if (own && !RegisterToolkitClass(StaticWndProc)) return;
  // A class whose procedure is ours (the toolkit's, a form's) takes `this` at WM_NCCREATE; the
  // standard classes ignore it.
  HWND h = CreateWindowExW(p.ExStyle, own ? kClassName : p.ClassName, p.Caption, p.Style, p.X, p.Y,
                           p.Width, p.Height, p.WndParent, p.Id, MainInstance(), this);
  if (!h) return;
  // For the toolkit's class, WM_NCCREATE has already set hwnd_. A standard class's procedure is
  // replaced here instead and kept in defProc_. A non-null defProc_ therefore marks a standard
  // control.
  if (!hwnd_) Subclass(h);
  // The font is the nearest one set on this control or an ancestor.
  HFONT f = Font();
  if (f) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
  HandleCreated();
  // Children are made after this window exists, since they need it as their parent window.
  for (int i = 0; i < controls_.Count(); ++i)
    if (Controls(i)->IsWindowed()) static_cast<TWinControl*>(Controls(i))->HandleNeeded();
}

inline void TWinControl::Subclass(HWND h) {
  hwnd_ = h;
  SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  defProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StaticWndProc)));
}

void TWinControl::DestroyHandle() {
  if (hwnd_) DestroyWindow(hwnd_);  // WM_NCDESTROY clears hwnd_
  hwnd_ = nullptr;
}

LRESULT CALLBACK TWinControl::StaticWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  TWinControl* self;
  // The object pointer arrives at WM_NCCREATE and is kept in the window's user data. A message
  // that arrives earlier finds no pointer and gets the default handling.
  if (msg == WM_NCCREATE) {
    self = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    if (self) {
      self->hwnd_ = h;
      SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  }
  // Only the window this object holds at the moment is served. Any other window goes to
  // DefWindowProcW.
  if (!self || self->hwnd_ != h) return DefWindowProcW(h, msg, wp, lp);
  TMessage m = {msg, wp, lp, 0};
  self->WndProc(m);
  // After the window's last message, the user data is cleared and any replaced procedure is
  // restored. The object then holds no window and can make a new one.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    if (self->defProc_)
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->defProc_));
    self->defProc_ = nullptr;
    self->hwnd_ = nullptr;
  }
  return m.Result;
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (!hwnd_) return;
  // defProc_ is set only for standard controls subclassed in CreateHandle.
  m.Result = defProc_ ? CallWindowProcW(defProc_, hwnd_, m.Msg, m.WParam, m.LParam)
                      : DefWindowProcW(hwnd_, m.Msg, m.WParam, m.LParam);
}

TControl* TWinControl::GraphicAt(int x, int y) const {
  // The search starts from the last-added control, which is painted last and so lies on top where
  // controls overlap. Windowed children get their own messages.
  for (int i = controls_.Count() - 1; i >= 0; --i) {
    TControl* c = Controls(i);
    if (c->IsWindowed() || !c->Visible()) continue;
    if (x >= c->Left() && x < c->Left() + c->Width() && y >= c->Top() && y < c->Top() + c->Height())
      return c;
  }
  return nullptr;
}

// One handler per message. A handler returns true when it has answered the message; anything
// else goes on to TControl and then to the window class.
void TWinControl::WndProc(TMessage& m) {
  // Toolkit CM_ and CN_ messages never reach the window class, which would not understand them.
  if (Dispatch(m)) return;
  TControl::WndProc(m);
  if (!IsToolkitMessage(m.Msg)) DefaultHandler(m);
}

inline bool TWinControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      return WMPaint();
    case WM_PRINTCLIENT:
      return WMPrintClient(m);
    case WM_ERASEBKGND:
      return WMEraseBkgnd(m);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return WMMouse(m);
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return ReflectNotification(m);
    case CN_BASE + WM_CTLCOLORMSGBOX:
    case CN_BASE + WM_CTLCOLOREDIT:
    case CN_BASE + WM_CTLCOLORLISTBOX:
    case CN_BASE + WM_CTLCOLORBTN:
    case CN_BASE + WM_CTLCOLORDLG:
    case CN_BASE + WM_CTLCOLORSCROLLBAR:
    case CN_BASE + WM_CTLCOLORSTATIC:
      return CNCtlColor(m);
    case WM_WINDOWPOSCHANGED:
      WMWindowPosChanged(m);
      // Returning false lets default handling, which sends WM_SIZE and WM_MOVE, still run.
      return false;
    case CM_ENABLEDCHANGED:
      // The message then goes on to TControl::WndProc, which repaints the control.
      if (hwnd_) EnableWindow(hwnd_, enabled_ ? TRUE : FALSE);
      return false;
    default:
      return false;
  }
}

inline bool TWinControl::IsToolkitMessage(UINT msg) {
  // Each range holds 0x100 messages, one for each standard message number below 0x100 that can be
  // offset into it.
  return (msg >= CM_BASE && msg < CM_BASE + 0x100) || (msg >= CN_BASE && msg < CN_BASE + 0x100);
}

inline bool TWinControl::WMPaint() {
  if (!PaintsItself()) return false;  // a standard control's class paints it
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (dc) PaintHandler(dc);
  EndPaint(hwnd_, &ps);
  return true;
}

inline bool TWinControl::WMPrintClient(TMessage& m) {
  if (!PaintsItself()) return false;
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  // PaintTo always sets PRF_ERASEBKGND, so erasing happens here rather than through WM_ERASEBKGND.
  if (m.LParam & PRF_ERASEBKGND) EraseBackground(dc);
  PaintHandler(dc);
  return true;
}

inline bool TWinControl::WMEraseBkgnd(TMessage& m) {
  if (!PaintsItself()) return false;
  EraseBackground(reinterpret_cast<HDC>(m.WParam));
  // A nonzero result tells Windows the background is already erased.
  m.Result = 1;
  return true;
}

inline bool TWinControl::WMMouse(TMessage& m) {
  // A standard control reports its own presses (BN_CLICKED and the like): were the mouse also
  // turned into a click here, one press would act twice.
  if (defProc_) {
    DefaultHandler(m);
    return true;
  }
  // The press is moved into the hit control's coordinates. For example, a press at (40, 25) over a
  // control at (30, 20) arrives as (10, 5). With no control under it, the press goes on to
  // TControl::WndProc for this control itself.
  const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  TControl* c = GraphicAt(x, y);
  if (!c) return false;
  c->Perform(m.Msg, m.WParam, MAKELPARAM(x - c->Left(), y - c->Top()));
  return true;
}

inline bool TWinControl::ReflectNotification(TMessage& m) {
  HWND from;
  if (m.Msg == WM_NOTIFY)
    from = reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom;
  else if (m.Msg == WM_DRAWITEM)
    from = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam)->hwndItem;
  else
    from = reinterpret_cast<HWND>(m.LParam);  // WM_COMMAND and WM_CTLCOLOR*
  // Only messages from a direct child window are reflected, and only when the child's user data
  // points back to a toolkit object whose parent is this control.
  if (!from || from == hwnd_ || GetParent(from) != hwnd_) return false;
  auto* child = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(from, GWLP_USERDATA));
  if (!child || child->hwnd_ != from || child->parent_ != this) return false;
  // The child's answer goes back to the sender, for example the brush for a WM_CTLCOLOR message.
  m.Result = child->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
  return true;
}

inline bool TWinControl::CNCtlColor(TMessage& m) {
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  // The background comes from the control's colour and the text from the system window-text
  // colour. The brush returned here fills the rest.
  SetBkColor(dc, ColorToRGB(color_));
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  m.Result = reinterpret_cast<LRESULT>(Brush());
  return true;
}

inline void TWinControl::WMWindowPosChanged(const TMessage& m) {
  const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(m.LParam);
  // The fields follow moves and sizes made by Windows or the user, so SetBounds compares against
  // the real values.
  if (!(wp->flags & SWP_NOMOVE)) {
    left_ = wp->x;
    top_ = wp->y;
  }
  if (!(wp->flags & SWP_NOSIZE)) {
    width_ = wp->cx;
    height_ = wp->cy;
  }
}

// An opaque windowless child paints its whole area, so the parent's own painting leaves that area
// alone.
void TWinControl::ExcludeOpaqueChildren(HDC dc) const {
  for (int i = 0; i < controls_.Count(); ++i) {
    TControl* c = Controls(i);
    if (!c->IsWindowed() && c->Visible() && (c->ControlStyle & csOpaque))
      ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
  }
}

void TWinControl::EraseBackground(HDC dc) {
  if (ControlStyle & csOpaque) return;
  int saved = SaveDC(dc);
  ExcludeOpaqueChildren(dc);
  RECT r = ClientRect();
  FillRect(dc, &r, Brush());
  RestoreDC(dc, saved);
}

void TWinControl::PaintHandler(HDC dc) {
  // The opaque children are excluded only for the parent's own painting. The clip is restored
  // before PaintControls, which needs those areas.
  int saved = SaveDC(dc);
  ExcludeOpaqueChildren(dc);
  PaintWindow(dc);
  RestoreDC(dc, saved);
  PaintControls(dc);
}

void TWinControl::PaintControls(HDC dc) {
  for (int i = 0; i < controls_.Count(); ++i) {
    TControl* c = Controls(i);
    if (c->IsWindowed() || !c->Visible()) continue;
    RECT r = c->BoundsRect();
    if (RectVisible(dc, &r)) c->PaintTo(dc, c->Left(), c->Top());
  }
}

void TWinControl::PaintTo(HDC dc, int x, int y) {
  int saved = SaveDC(dc);
  OffsetViewportOrgEx(dc, x, y, nullptr);
  IntersectClipRect(dc, 0, 0, width_, height_);
  // A standard control paints itself into the given context through WM_PRINTCLIENT. Windowed
  // children are then painted at their offsets in turn, so a whole tree can be drawn into one
  // context.
  if (defProc_ && hwnd_) {
    SendMessageW(hwnd_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  } else {
    EraseBackground(dc);
    PaintHandler(dc);
  }
  for (int i = 0; i < controls_.Count(); ++i) {
    TControl* c = Controls(i);
    if (c->IsWindowed() && c->Visible()) c->PaintTo(dc, c->Left(), c->Top());
  }
  RestoreDC(dc, saved);
}

HBRUSH TWinControl::Brush() {
  // The brush is made on first use and cached. ColorChanged drops it, so the next call uses the
  // new colour.
  if (!brush_) brush_ = CreateSolidBrush(ColorToRGB(color_));
  return brush_;
}

void TWinControl::ColorChanged() {
  if (brush_) {
    DeleteObject(brush_);
    brush_ = nullptr;
  }
  Invalidate();
  // Children that follow this control's colour pick up the new one.
  for (int i = 0; i < controls_.Count(); ++i) Controls(i)->Perform(CM_PARENTCOLORCHANGED);
}

bool TWinControl::KeepText(const wchar_t* text) {
  // A null text is kept as empty text. If the copy fails, the old text stays.
  wchar_t* copy = CopyText(text ? text : L"");
  if (!copy) return false;
  std::free(text_);
  text_ = copy;
  return true;
}

void TWinControl::SetText(const wchar_t* text) {
  KeepText(text);
  if (hwnd_) SetWindowTextW(hwnd_, text ? text : L"");
}

int TWinControl::GetText(wchar_t* buf, int capacity) {
  if (!buf || capacity <= 0) return 0;
  // With a window, its current text is read. Otherwise the kept copy is truncated to capacity - 1
  // characters: capacity 4 with "Hello" gives "Hel" and returns 3.
  if (hwnd_) return GetWindowTextW(hwnd_, buf, capacity);
  const wchar_t* s = text_ ? text_ : L"";
  int n = 0;
  while (n < capacity - 1 && s[n]) {
    buf[n] = s[n];
    ++n;
  }
  buf[n] = 0;
  return n;
}

HFONT TWinControl::Font() const {
  if (font_) return font_;
  // The font is only referred to here, never deleted. Without its own font, a control inherits one
  // through its parents.
  return parent_ ? parent_->Font() : nullptr;
}

void TWinControl::SetFont(HFONT f) {
  font_ = f;
  // Font() is called after the assignment, so a null font falls back to the parent's.
  if (hwnd_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // The WM_WINDOWPOSCHANGED that follows stores the same values again.
  if (hwnd_) SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  if (hwnd_) ShowWindow(hwnd_, v ? SW_SHOW : SW_HIDE);
  // The child travels in LParam, so the parent knows which control was shown or hidden.
  if (parent_) parent_->Perform(CM_CHILDSHOWN, 0, reinterpret_cast<LPARAM>(this));
}

void TWinControl::Invalidate() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, (ControlStyle & csOpaque) ? FALSE : TRUE);
}

void TWinControl::Update() {
  if (hwnd_) UpdateWindow(hwnd_);
}

// ---- TCustomControl ----

void TCustomControl::PaintWindow(HDC dc) {
  canvas_.SetHandle(dc);
  // Every paint starts with the canvas brush set to the control's colour.
  canvas_.SetBrushColor(color_);
  Paint();
  canvas_.SetHandle(nullptr);
}

HMODULE StartCom() {
  // A known DLL: Windows takes it from the system folder whatever the search order.
  HMODULE ole = LoadLibraryW(L"ole32.dll");
  using Init = HRESULT(WINAPI*)(void*, DWORD);
  auto init =
      ole ? reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(ole, "CoInitializeEx")))
          : nullptr;
  // ole32 is returned only when COM starts on this thread as apartment-threaded. Otherwise the
  // result is nullptr, and callers skip COM.
  return init && SUCCEEDED(init(nullptr, COINIT_APARTMENTTHREADED)) ? ole : nullptr;
}
