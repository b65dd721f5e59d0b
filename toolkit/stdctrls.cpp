#include "toolkit/stdctrls.h"

namespace {
// The tick box of a check box at 96 dots per inch.
constexpr int kTickBoxSize = 13;
}  // namespace

void TLabel::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.ClassName = L"STATIC";
  p.Style &= ~(WS_CLIPCHILDREN);
  p.Style |= Alignment == taCenter ? SS_CENTER : WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
  if (Ellipsis) p.Style |= SS_ENDELLIPSIS;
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
  if (m.Msg == CM_DPICHANGED) FitText();  // the font has changed with the DPI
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
  if (!StatusLine) return;
  p.ClassName = L"STATIC";
  p.Style &= ~(WS_TABSTOP | 0xFFFF);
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
  // Called for every file of a run. The button's own WM_SETTEXT clears the box and paints it
  // again, and its painting asks the system for far more than it draws (under Wine about a dozen
  // server calls and several X round trips for one name). The default procedure only stores the
  // text; the box then draws the name in one pass on a device context of its own.
  KeepText(text);
  DefWindowProcW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(KeptText()));
  paintsItself_ = true;
  ControlStyle |= csOpaque;  // PaintWindow fills the whole box: nothing to erase first
  HDC dc = GetDC(hwnd_);
  if (dc) {
    PaintWindow(dc);
    ReleaseDC(hwnd_, dc);
  }
  ValidateRect(hwnd_, nullptr);
  // Assistive tools hear of the new name without reading the window again and again.
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd_, OBJID_CLIENT, CHILDID_SELF);
}

// As the system draws a check box with its text on the left: the parent's background, the text
// vertically centred, the tick box at the right end. A file name is shown as it is ('&' is no
// mnemonic here).
void TCheckBox::PaintWindow(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  HWND parent = GetParent(hwnd_);
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent ? parent : hwnd_, WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(hwnd_)));
  FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(dc, Font() ? Font() : GetStockObject(DEFAULT_GUI_FONT));
  int zero = 0;
  GetCharWidthW(dc, L'0', L'0', &zero);
  const int box = kTickBoxSize;
  RECT text = client;
  RECT tick = client;
  if (LeftText) {
    text.right -= box + zero / 2;
    tick.left = tick.right - box;
  } else {
    text.left += box + zero / 2;
    tick.right = tick.left + box;
  }
  text.left += 1;  // the system keeps a pixel for the focus frame
  // The tick box is drawn where the system draws it: in a rectangle a pixel taller than the
  // line of text at each end.
  RECT measure = text;
  DrawTextW(dc, L"0", 1, &measure, DT_SINGLELINE | DT_CALCRECT);
  const int line = measure.bottom - measure.top;
  tick.top = client.top + (client.bottom - client.top - line) / 2 - 1;
  tick.bottom = tick.top + line + 2;
  DrawFrameControl(dc, &tick, DFC_BUTTON, DFCS_BUTTONCHECK | (Checked() ? DFCS_CHECKED : 0));
  // A name longer than its room runs on over the tick box, as the system draws it.
  if (!IsWindowEnabled(hwnd_)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, KeptText(), -1, &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  SelectObject(dc, oldFont);
}
