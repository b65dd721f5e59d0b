#include "toolkit/forms.h"

#include <commctrl.h>

#include "toolkit/extctrls.h"
#include "toolkit/stdctrls.h"

namespace {
HFONT g_font = nullptr;  // lives as long as the program

HFONT MakeFont(int height) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}
}  // namespace

HFONT FormFont() {
  if (!g_font) g_font = MakeFont(-11);
  return g_font;
}

TForm::TForm(TComponent* owner, const wchar_t* className)
    : TCustomControl(owner), className_(className) {
  visible_ = false;
  isForm_ = true;
  SetColor(clBtnFace);
  SetFont(FormFont());
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = StaticWndProc;  // painted by the toolkit like its own windows
  wc.hInstance = MainInstance();
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
  wc.hIconSm = static_cast<HICON>(LoadImageW(wc.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = className;
  RegisterClassExW(&wc);  // a second form of the class finds it registered
}

TForm::~TForm() {
  DestroyHandle();
  if (scaledFont_) DeleteObject(scaledFont_);
}

int TForm::Scale(int v) const { return MulDiv(v, dpi_, 96); }

void TForm::SetClientSize(int width, int height) {
  clientW_ = width;
  clientH_ = height;
  if (HandleAllocated()) {
    TCreateParams p = {};
    CreateParams(p);
    SetBounds(left_, top_, p.Width, p.Height);
  }
}

void TForm::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.ClassName = className_;
  p.Style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN |
            (BorderStyle == bsDialog ? WS_POPUP : WS_OVERLAPPED | WS_THICKFRAME);
  p.ExStyle = WS_EX_CONTROLPARENT | (BorderStyle == bsDialog ? WS_EX_DLGMODALFRAME : 0) |
              (StayOnTop ? WS_EX_TOPMOST : 0);
  p.WndParent = ownerWindow_;  // owned: the task bar shows the owner's button instead
  if (clientW_ >= 0) {
    RECT r = {0, 0, clientW_, clientH_};
    AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
    p.Width = width_ = designW_ = r.right - r.left;
    p.Height = height_ = designH_ = r.bottom - r.top;
  }
}

void TForm::Build(const TControlSpec* rows, int count, TControl** out) {
  rows_ = rows;
  controls_ = out;
  count_ = count;
  for (int i = 0; i < count; ++i) {
    const TControlSpec& row = rows[i];
    TControl* c = nullptr;
    switch (row.Kind) {
      case ckLabel: {
        auto* l = new TLabel(this);
        l->WordWrap = (row.Flags & sfWordWrap) != 0;
        l->Alignment = (row.Flags & sfCentered) ? taCenter : taLeftJustify;
        l->AutoSize = (row.Flags & sfAutoSize) != 0;
        l->Ellipsis = (row.Flags & sfEllipsis) != 0;
        c = l;
        break;
      }
      case ckEdit:
        c = new TEdit(this);
        break;
      case ckButton:
        c = new TButton(this);
        break;
      case ckCheckBox: {
        auto* b = new TCheckBox(this);
        b->SetChecked((row.Flags & sfChecked) != 0);
        b->LeftText = (row.Flags & sfLeftText) != 0;
        b->StatusLine = (row.Flags & sfStatusLine) != 0;
        b->TabStop = (row.Flags & sfNoTabStop) == 0;
        c = b;
        break;
      }
      case ckPanel:
        c = new TPanel(this);
        break;
      case ckBevel: {
        auto* b = new TBevel(this);
        b->Shape = (row.Flags & sfTopLine) ? bsTopLine : bsFrame;
        c = b;
        break;
      }
      case ckProgressBar: {
        auto* b = new TProgressBar(this);
        b->Taskbar = (row.Flags & sfTaskbar) != 0;
        c = b;
        break;
      }
      case ckCustom:
        c = CreateCustom(row);
        break;
    }
    out[i] = c;
    if (row.Flags & sfDefault) defaultRow_ = i;
    if (row.Flags & sfCancel) cancelRow_ = i;
    if (!c) continue;
    c->SetName(row.Name);
    if (c->IsWindowed()) {
      auto* w = static_cast<TWinControl*>(c);
      w->ControlId = row.Id;
      if (row.Caption) w->SetText(row.Caption);
    }
    PlaceRow(i);
    if (row.Flags & sfHidden) c->SetVisible(false);
    TWinControl* parent = this;
    if (row.Parent >= 0 && out[row.Parent] && out[row.Parent]->IsWindowed())
      parent = static_cast<TWinControl*>(out[row.Parent]);
    c->SetParent(parent);
  }
}

void TForm::Prepare() {
  prepared_ = true;
  if (!designW_) {  // sized by SetBounds (SetClientSize's forms take theirs when made)
    designW_ = width_;
    designH_ = height_;
  }
  HWND h = Handle();
  if (!h) return;
  ApplyDpi(WindowDpi(h));
  Stack();
  // Hints as tooltips; the message loop relays the mouse to them.
  for (int i = 0; i < count_; ++i) {
    if (!rows_[i].Hint || !controls_[i] || !controls_[i]->IsWindowed()) continue;
    if (!hint_)
      hint_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, h, nullptr, MainInstance(), nullptr);
    if (!hint_) break;
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = h;
    ti.uId = reinterpret_cast<UINT_PTR>(static_cast<TWinControl*>(controls_[i])->Handle());
    ti.lpszText = const_cast<wchar_t*>(rows_[i].Hint);
    SendMessageW(hint_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
  SetBounds((GetSystemMetrics(SM_CXSCREEN) - width_) / 2,
            (GetSystemMetrics(SM_CYSCREEN) - height_) / 2, width_, height_);
}

void TForm::ApplyDpi(int dpi) {
  dpi_ = dpi;
  HFONT old = scaledFont_;
  scaledFont_ = MakeFont(-Scale(11));
  SetFont(scaledFont_);
  for (int i = 0; i < count_; ++i) {
    TControl* c = controls_[i];
    if (!c) continue;
    PlaceRow(i);
    if (c->IsWindowed() && static_cast<TWinControl*>(c)->HandleAllocated()) {
      auto* w = static_cast<TWinControl*>(c);
      SendMessageW(w->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(w->Font()), TRUE);
    }
    c->Perform(CM_DPICHANGED, static_cast<WPARAM>(dpi));
  }
  DeleteObject(old);  // no control uses it any more (none at first)
  // The whole window scales: Windows scales the frame and caption with the DPI, and where they
  // grow less (Wine) the client area gains a little room.
  SetBounds(left_, top_, OuterWidth(), OuterHeight());
}

void TForm::PlaceRow(int i) {
  // Edges are scaled, not sizes, so that what touches or contains at 96 DPI still does.
  const TControlSpec& r = rows_[i];
  int e[4] = {r.Left, r.Top, r.Left + r.Width, r.Top + r.Height};
  for (int& v : e) v = Scale(v);
  controls_[i]->SetBounds(e[0], e[1], e[2] - e[0], e[3] - e[1]);
}

namespace {
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Contains(const RECT& outer, const RECT& r) {
  return outer.left <= r.left && outer.top <= r.top && outer.right >= r.right &&
         outer.bottom >= r.bottom;
}
void ToTop(TControl* c) {
  if (c && c->IsWindowed())
    SetWindowPos(static_cast<TWinControl*>(c)->Handle(), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
}  // namespace

void TForm::Stack() {
  // Table order, the first row on top; then each row that overlaps an earlier one of its
  // parent goes above it, later rows last.
  for (int i = count_ - 1; i >= 0; --i) ToTop(controls_[i]);
  for (int i = 0; i < count_; ++i)
    for (int j = 0; j < i && controls_[i]; ++j)
      if (controls_[j] && rows_[j].Parent == rows_[i].Parent &&
          Overlap(controls_[j]->BoundsRect(), controls_[i]->BoundsRect())) {
        ToTop(controls_[i]);
        break;
      }
}

void TForm::Cover() {
  for (int i = 0; i < count_; ++i) {
    TControl* c = controls_[i];
    if (!c || !c->IsWindowed() || !static_cast<TWinControl*>(c)->HandleAllocated()) continue;
    bool covered = false;
    for (int j = i + 1; j < count_ && !covered; ++j)
      covered = controls_[j] && controls_[j]->IsWindowed() && controls_[j]->Visible() &&
                rows_[j].Parent == rows_[i].Parent &&
                Contains(controls_[j]->BoundsRect(), c->BoundsRect());
    // A covered control that had the focus loses it: the keys go to the form.
    EnableWindow(static_cast<TWinControl*>(c)->Handle(), !covered && c->Enabled());
  }
}

HWND TForm::Live(int row) const {
  if (row < 0 || !controls_[row] || !controls_[row]->IsWindowed()) return nullptr;
  HWND h = static_cast<TWinControl*>(controls_[row])->Handle();
  return h && IsWindowVisible(h) && IsWindowEnabled(h) ? h : nullptr;
}

void TForm::Show() {
  if (!prepared_) {
    Prepare();
    OnShow(this);
  }
  if (!HandleAllocated()) return;
  SetVisible(true);
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  BringWindowToTop(hwnd_);
}

void TForm::Hide() { SetVisible(false); }

void TForm::Close() {
  if (OnClose)
    OnClose(this);
  else
    Hide();
}

TForm* TForm::OfWindow(HWND window) {
  // A form's class is its own, with the toolkit's procedure (a decoration may subclass the
  // window itself).
  if (!window || GetClassLongPtrW(window, GCLP_WNDPROC) !=
                     reinterpret_cast<ULONG_PTR>(&TWinControl::StaticWndProc))
    return nullptr;
  auto* form = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return form && form->IsForm() ? static_cast<TForm*>(form) : nullptr;
}

bool TForm::TakesTab(int row) const {
  const TControlSpec& r = rows_[row];
  return r.TabOrder >= 0 && controls_[row] && controls_[row]->IsWindowed() && r.Kind != ckPanel &&
         r.Kind != ckLabel && !(r.Flags & sfNoTabStop);
}

int TForm::NextInTabOrder(int row, bool forward) const {
  // The row whose (tab order, row) pair comes right after (or before) the given one, round the
  // end; -1 as the start stands before the first and after the last.
  auto key = [&](int i) { return rows_[i].TabOrder * 65536 + i; };
  int best = -1, wrap = -1;
  for (int i = 0; i < count_; ++i) {
    if (!TakesTab(i)) continue;
    const bool after = row < 0 || (forward ? key(i) > key(row) : key(i) < key(row));
    int& slot = after ? best : wrap;
    if (slot < 0 || (forward ? key(i) < key(slot) : key(i) > key(slot))) slot = i;
  }
  return best >= 0 ? best : wrap;
}

void TForm::SelectNext(bool forward) {
  HWND focus = GetFocus();
  int current = -1;
  for (int i = 0; i < count_; ++i)
    if (TakesTab(i) && static_cast<TWinControl*>(controls_[i])->HandleAllocated() &&
        static_cast<TWinControl*>(controls_[i])->Handle() == focus)
      current = i;
  int row = current;
  for (int k = 0; k < count_; ++k) {
    row = NextInTabOrder(row, forward);
    if (row < 0 || row == current) return;
    HWND h = static_cast<TWinControl*>(controls_[row])->Handle();
    if (h && IsWindowVisible(h) && IsWindowEnabled(h)) {
      SetFocus(h);
      SendMessageW(h, EM_SETSEL, 0, -1);  // an edit box selects its text; others ignore it
      return;
    }
  }
}

void TForm::RelayHint(MSG& msg) {
  if (hint_) SendMessageW(hint_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

void TForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_CLOSE:
      Close();
      return;
    case DM_GETDEFID:
      DMGetDefId(m);
      return;
    case WM_SIZE:
      TCustomControl::WndProc(m);
      OnResize(this);
      return;
    case WM_ACTIVATE:
      WMActivate(m);
      return;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: laid out again, in the place the system suggests.
      ApplyDpi(LOWORD(m.WParam));
      const RECT* r = reinterpret_cast<const RECT*>(m.LParam);
      SetBounds(r->left, r->top, r->right - r->left, r->bottom - r->top);
      return;
    }
    case CM_CHILDSHOWN:
      Cover();
      return;
    case WM_NEXTDLGCTL:
      // After a label's mnemonic the keyboard loop moves the focus to the label, then on to
      // the control after it (a dialog's own procedure would do this).
      SetFocus(m.LParam ? reinterpret_cast<HWND>(m.WParam)
                        : GetNextDlgTabItem(hwnd_, GetFocus(), m.WParam != 0));
      return;
    case WM_COMMAND:
      // Esc, from the keyboard loop: the cancel button, when it can be pressed.
      if (m.WParam == IDCANCEL && !m.LParam) {
        if (HWND h = Live(cancelRow_)) SendMessageW(h, BM_CLICK, 0, 0);
        return;
      }
      break;
  }
  TCustomControl::WndProc(m);
}

inline void TForm::DMGetDefId(TMessage& m) {
  // Enter presses the push button that has the focus, else the form's default button when it
  // can be pressed (the keyboard loop asks this before it acts on Enter).
  HWND f = GetFocus();
  if (!(f && GetParent(f) == hwnd_ &&
        (SendMessageW(f, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)))
    f = Live(defaultRow_);
  if (f) m.Result = MAKELRESULT(GetDlgCtrlID(f), DC_HASDEFID);
}

inline void TForm::WMActivate(TMessage& m) {
  // The focus leaves with the activation and comes back to the control that had it.
  if (LOWORD(m.WParam) == WA_INACTIVE) {
    HWND f = GetFocus();
    if (f && IsChild(hwnd_, f)) focus_ = f;
    TCustomControl::WndProc(m);
    return;
  }
  TCustomControl::WndProc(m);
  if (focus_ && IsWindow(focus_) && IsWindowVisible(focus_) && IsWindowEnabled(focus_)) {
    SetFocus(focus_);
    return;
  }
  focus_ = nullptr;
  SetFocus(hwnd_);
  SelectNext(true);
}
