// The boxes are our own dialogs built from an in-memory template: the system message box would
// show its buttons in the user's language, and its Yes/No form does not take Esc.
#include "toolkit/msgbox.h"

#include "toolkit/control.h"

namespace {

TBoxHook g_hook = nullptr;

// A box being laid out: its window and DPI. The layout's measures are those of 96 DPI.
struct TBoxLayout {
  HWND dlg;
  int dpi;
  int Px(int v) const { return MulDiv(v, dpi, 96); }
  // Back to 96 DPI, rounded up so that what was measured keeps its room.
  int Units(int px) const { return (px * 96 + dpi - 1) / dpi; }
};

// Every box's template fits this many words: checked below, when the program is compiled.
constexpr int kTemplateWords = 400;
constexpr wchar_t kBoxFont[] = L"MS Sans Serif";

// Writes a dialog template. Positions are set in pixels by the dialog itself, and the message
// is set once the dialog exists, so the template only carries styles, ids and our own short
// texts: its size never depends on what a box says.
class TemplateWriter {
 public:
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_); }

  void Dialog(DWORD exStyle, WORD count, const wchar_t* caption) {
    Dword(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    Dword(exStyle);
    Word(count);
    Word(0);
    Word(0);
    Word(0);
    Word(0);  // x, y, cx, cy
    Word(0);  // no menu
    Word(0);  // standard dialog class
    Text(caption);
    Word(8);
    Text(kBoxFont);
  }
  void Item(DWORD style, WORD id, WORD atom, const wchar_t* text) {
    if (n_ & 1) Word(0);  // items start on a DWORD boundary
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(0);
    Word(0);
    Word(0);
    Word(0);
    Word(id);
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);  // no creation data
  }

 private:
  void Word(WORD w) { words_[n_++] = w; }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const wchar_t* s) {
    do Word(*s);
    while (*s++);
  }
  alignas(4) WORD words_[kTemplateWords];
  int n_ = 0;
};

constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;
constexpr int kMargin = 12, kButtonW = 75, kButtonH = 25, kGap = 8, kMaxTextW = 320;

void Place(const TBoxLayout& b, int id, int x, int y, int w, int h) {
  MoveWindow(GetDlgItem(b.dlg, id), b.Px(x), b.Px(y), b.Px(w), b.Px(h), FALSE);
}

// Sizes the dialog to a client area of w x h and centres it on the screen.
void SizeAndCentre(const TBoxLayout& b, int w, int h) {
  HWND dlg = b.dlg;
  RECT r = {0, 0, b.Px(w), b.Px(h)};
  AdjustWindowRectEx(&r, GetWindowLongW(dlg, GWL_STYLE), FALSE, GetWindowLongW(dlg, GWL_EXSTYLE));
  int ww = r.right - r.left, wh = r.bottom - r.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - ww) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - wh) / 2;
  SetWindowPos(dlg, nullptr, x, y, ww, wh, SWP_NOZORDER | SWP_NOACTIVATE);
}

void LayoutMessage(const TBoxLayout& b, TBoxRequest& req) {
  HWND dlg = b.dlg;
  HWND text = GetDlgItem(dlg, kBoxTextId);
  RECT tr = {0, 0, b.Px(kMaxTextW), 0};
  HDC dc = GetDC(text);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
  DrawTextW(dc, req.Text, -1, &tr,
            DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(text, dc);
  int tw = b.Units(tr.right), th = b.Units(tr.bottom);
  // A text taller than the screen is cut short, so that the buttons stay on the screen.
  const int most = b.Units(GetSystemMetrics(SM_CYSCREEN)) - 160;
  if (th > most) th = most;
  int icon = b.Units(GetSystemMetrics(SM_CXICON));
  int body = th > icon ? th : icon;
  int buttons = req.Kind == bkConfirmation ? 2 : 1;
  int row = buttons * kButtonW + (buttons - 1) * kGap;
  int w = kMargin + icon + kMargin + tw + kMargin;
  if (w < row + 2 * kMargin) w = row + 2 * kMargin;
  int h = kMargin + body + 16 + kButtonH + kMargin;
  Place(b, kBoxIconId, kMargin, kMargin, icon, icon);
  Place(b, kBoxTextId, 2 * kMargin + icon, kMargin + (body - th) / 2, tw, th);
  int x = (w - row) / 2, y = h - kMargin - kButtonH;
  if (req.Kind == bkConfirmation) {
    Place(b, IDYES, x, y, kButtonW, kButtonH);
    Place(b, IDNO, x + kButtonW + kGap, y, kButtonW, kButtonH);
  } else {
    Place(b, IDOK, x, y, kButtonW, kButtonH);
  }
  SendDlgItemMessageW(dlg, kBoxIconId, STM_SETICON,
                      reinterpret_cast<WPARAM>(
                          LoadIconW(nullptr, req.Kind == bkConfirmation ? IDI_QUESTION : IDI_HAND)),
                      0);
  SizeAndCentre(b, w, h);
}

void LayoutPassword(const TBoxLayout& b) {
  constexpr int w = 280, h = 104;
  Place(b, kBoxTextId, 8, 10, w - 16, 16);
  Place(b, kBoxEntryId, 8, 30, w - 16, 21);
  Place(b, IDOK, w / 2 - kButtonW - 4, h - 8 - kButtonH, kButtonW, kButtonH);
  Place(b, IDCANCEL, w / 2 + 4, h - 8 - kButtonH, kButtonW, kButtonH);
  SendDlgItemMessageW(b.dlg, kBoxEntryId, EM_LIMITTEXT, kPasswordCapacity, 0);
  SizeAndCentre(b, w, h);
}

INT_PTR CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* req = reinterpret_cast<TBoxRequest*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      req = reinterpret_cast<TBoxRequest*>(lp);
      SetDlgItemTextW(dlg, kBoxTextId, req->Text);
      const TBoxLayout b = {dlg, WindowDpi(dlg)};
      if (req->Kind == bkPassword)
        LayoutPassword(b);
      else
        LayoutMessage(b, *req);
      return TRUE;
    }  // focus on the first tab stop: the default button, or the entry
    case WM_COMMAND: {
      int id = LOWORD(wp);
      if (id == IDCANCEL) {  // Esc, the close button, or "Annuler"
        EndDialog(dlg, req->Kind == bkConfirmation ? IDNO : req->Kind == bkError ? IDOK : IDCANCEL);
        return TRUE;
      }
      if (id == IDOK || id == IDYES || id == IDNO) {
        if (req->Kind == bkPassword)
          GetDlgItemTextW(dlg, kBoxEntryId, req->Entry, kPasswordCapacity + 1);
        EndDialog(dlg, id);
        return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

// A window of the program that stays on top: visible, top-most and captioned (the hints'
// tooltips are top-most too, but have no caption).
BOOL CALLBACK FindStayOnTopForm(HWND h, LPARAM found) {
  if (!IsWindowVisible(h) || !(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) ||
      (GetWindowLongW(h, GWL_STYLE) & WS_CAPTION) != WS_CAPTION)
    return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

// A box must come up above every window of the program, or it waits unseen beneath a form that
// stays on top (the about box) while the window it belongs to takes no input.
DWORD BoxExStyle() {
  bool found = false;
  EnumThreadWindows(GetCurrentThreadId(), FindStayOnTopForm, reinterpret_cast<LPARAM>(&found));
  return found ? WS_EX_TOPMOST : 0;
}

// The controls of each box, in tab order; the message goes into kBoxTextId later.
struct TItemRow {
  DWORD Style;
  WORD Id, Atom;
  const wchar_t* Text;
};
constexpr DWORD kTab = WS_TABSTOP;
// Breaks a word longer than a line (a long path) as an edit control would, so no text makes the
// box wider than its measure.
constexpr DWORD kMessageStyle = SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL;
constexpr TItemRow kErrorItems[] = {
    {BS_DEFPUSHBUTTON | kTab, IDOK, kButton, L"OK"},
    {SS_ICON, kBoxIconId, kStatic, L""},
    {kMessageStyle, kBoxTextId, kStatic, L""},
};
constexpr TItemRow kConfirmItems[] = {
    {BS_DEFPUSHBUTTON | kTab | WS_GROUP, IDYES, kButton, L"&Oui"},
    {BS_PUSHBUTTON | kTab, IDNO, kButton, L"&Non"},
    {SS_ICON, kBoxIconId, kStatic, L""},
    {kMessageStyle, kBoxTextId, kStatic, L""},
};
constexpr TItemRow kPasswordItems[] = {
    {SS_LEFT | SS_NOPREFIX, kBoxTextId, kStatic, L""},
    {ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | kTab, kBoxEntryId, kEdit, L""},
    {BS_DEFPUSHBUTTON | kTab, IDOK, kButton, L"OK"},
    {BS_PUSHBUTTON | kTab, IDCANCEL, kButton, L"Annuler"},
};
struct TBoxForm {
  const wchar_t* Caption;
  const TItemRow* Items;
  WORD Count;
};
constexpr TBoxForm kForms[] = {
    // by TBoxKind
    {kErrorCaption, kErrorItems, 3},
    {kConfirmCaption, kConfirmItems, 4},
    {kPasswordCaption, kPasswordItems, 4},
};

constexpr int Length(const wchar_t* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// The words TemplateWriter writes for a box: the dialog's header with its caption and font,
// then each item with its text and the word that may align it.
constexpr int TemplateWords(const TBoxForm& form) {
  int n = 11 + Length(form.Caption) + 1 + 1 + Length(kBoxFont) + 1;
  for (int i = 0; i < form.Count; ++i) n += 1 + 12 + Length(form.Items[i].Text) + 1;
  return n;
}
static_assert(TemplateWords(kForms[bkError]) <= kTemplateWords &&
              TemplateWords(kForms[bkConfirmation]) <= kTemplateWords &&
              TemplateWords(kForms[bkPassword]) <= kTemplateWords);

int RunDialog(TBoxRequest& req) {
  const TBoxForm& form = kForms[req.Kind];
  TemplateWriter t;
  t.Dialog(BoxExStyle(), form.Count, form.Caption);
  for (int i = 0; i < form.Count; ++i) {
    const TItemRow& row = form.Items[i];
    t.Item(row.Style, row.Id, row.Atom, row.Text);
  }
  INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), req.Owner, BoxProc,
                                      reinterpret_cast<LPARAM>(&req));
  if (r <= 0) {  // the dialog could not be made: the safe answer
    req.Entry[0] = 0;
    return req.Kind == bkConfirmation ? IDNO : req.Kind == bkPassword ? IDCANCEL : IDOK;
  }
  return static_cast<int>(r);
}

}  // namespace

TBoxHook SetBoxHook(TBoxHook hook) {
  TBoxHook old = g_hook;
  g_hook = hook;
  return old;
}

int ShowBox(TBoxRequest& req) {
  req.Entry[0] = 0;
  int answer = g_hook ? g_hook(req) : RunDialog(req);
  req.Entry[kPasswordCapacity] = 0;
  if (req.Kind == bkPassword && answer != IDOK) req.Entry[0] = 0;  // cancel gives the empty text
  return answer;
}

void ShowError(HWND owner, const wchar_t* text) {
  TBoxRequest req;
  req.Kind = bkError;
  req.Owner = owner;
  req.Text = text;
  ShowBox(req);
}

bool Confirm(HWND owner, const wchar_t* text) {
  TBoxRequest req;
  req.Kind = bkConfirmation;
  req.Owner = owner;
  req.Text = text;
  return ShowBox(req) == IDYES;
}

void InputPassword(HWND owner, wchar_t* entry) {
  TBoxRequest req;
  req.Kind = bkPassword;
  req.Owner = owner;
  req.Text = kPasswordPrompt;
  ShowBox(req);
  int i = 0;
  for (; req.Entry[i]; ++i) entry[i] = req.Entry[i];
  entry[i] = 0;
  SecureZeroMemory(req.Entry, sizeof req.Entry);
}
