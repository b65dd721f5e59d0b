#include "toolkit/stdctrls.h"

void TLabel::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"STATIC";
  p.Style &= ~(WS_CLIPCHILDREN);
  p.Style |= Alignment == taCenter ? SS_CENTER : WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
}

void TLabel::SetCaption(const wchar_t* text) {
  SetText(text);
  FitText();
}

void TLabel::FitText() {
  if (!AutoSize || !hwnd_) return;
  wchar_t text[512];
  int n = GetText(text, 512);
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, Font() ? Font() : GetStockObject(DEFAULT_GUI_FONT));
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc, text, n, &size);
  TEXTMETRICW tm;
  if (GetTextMetricsW(dc, &tm)) size.cy = tm.tmHeight;
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  SetBounds(Left(), Top(), size.cx, size.cy);
}

void TLabel::WndProc(TMessage& m) {
  if (m.Msg == CN_BASE + WM_CTLCOLORSTATIC) {
    // The label shows its parent's background.
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    m.Result = reinterpret_cast<LRESULT>(Parent() ? Parent()->Brush() : Brush());
    return;
  }
  TWinControl::WndProc(m);
}

TEdit::TEdit(TComponent* owner) : TWinControl(owner) { SetColor(clWindow); }

void TEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"EDIT";
  p.Style |= WS_TABSTOP | ES_AUTOHSCROLL;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TButton::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"BUTTON";
  p.Style |= WS_TABSTOP | BS_PUSHBUTTON;
}

void TButton::WndProc(TMessage& m) {
  if (m.Msg == CN_BASE + WM_COMMAND) {
    // A disabled control acts on nothing, whatever message reached its class.
    if (HIWORD(m.WParam) == BN_CLICKED && Enabled()) Click();
    return;
  }
  TWinControl::WndProc(m);
}

void TCheckBox::CreateParams(TCreateParams& p) {
  TButton::CreateParams(p);  // BS_PUSHBUTTON is 0: the style below replaces it
  if (!TabStop) p.Style &= ~WS_TABSTOP;
  p.Style |= BS_AUTOCHECKBOX | (LeftText ? BS_LEFTTEXT : 0);
}

void TCheckBox::HandleCreated() {
  SendMessageW(hwnd_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Checked() {
  if (hwnd_) checked_ = SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

void TCheckBox::SetChecked(bool on) {
  checked_ = on;
  if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::SetCaptionNow(const wchar_t* text) {
  if (!hwnd_) return SetText(text);
  // The button's own WM_SETTEXT clears its box, then paints it: two passes, each with a device
  // context of its own, for every file of a run. The default procedure only stores the text;
  // the control is then painted once, at once.
  KeepText(text);
  DefWindowProcW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
