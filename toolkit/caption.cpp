#include "toolkit/caption.h"

#include <commctrl.h>

namespace {

// Bands of the gradient; enough to look smooth on a short bar.
constexpr int kBands = 64;

COLORREF Mix(COLORREF a, COLORREF b, int i, int n) {
  auto ch = [&](int shift) {
    int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    return static_cast<COLORREF>(ca + (cb - ca) * i / n) << shift;
  };
  return ch(0) | ch(8) | ch(16);
}

// Brightness, weighed roughly as the eye does (0..255).
int Brightness(COLORREF c) { return (2 * GetRValue(c) + 5 * GetGValue(c) + GetBValue(c)) >> 3; }

// The gradient's far colour: the scheme's own when it stands at least as far from the caption
// text's brightness as the first colour, on the same side; otherwise white or black, away from
// the text. No band then reads worse than the first, and a long title stays readable.
COLORREF GradientEnd(COLORREF from, bool active) {
  COLORREF to = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
  int text = Brightness(GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  int f = Brightness(from) - text, t = Brightness(to) - text;
  if (f < 0) {
    if (to != from && t <= f) return to;
    return RGB(0, 0, 0);
  }
  if (to != from && t >= f) return to;
  return RGB(255, 255, 255);
}

}  // namespace

RECT TCaptionControl::CaptionRect(HWND window) {
  RECT cap = {0, 0, 0, 0};
  LONG style = GetWindowLongW(window, GWL_STYLE);
  if ((style & WS_CAPTION) != WS_CAPTION) return cap;
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, GetWindowLongW(window, GWL_EXSTYLE));
  RECT wr;
  GetWindowRect(window, &wr);
  int captionH = GetSystemMetrics(SM_CYCAPTION);
  cap.left = -frame.left;
  cap.top = -frame.top - captionH;
  cap.right = (wr.right - wr.left) - frame.right;
  cap.bottom = cap.top + captionH - 1;
  return cap;
}

void TCaptionControl::Paint(HWND window, bool active) const {
  RECT cap = CaptionRect(window);
  if (cap.right <= cap.left) return;
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  PaintTo(window, dc, cap, active);
  ReleaseDC(window, dc);
}

void TCaptionControl::PaintTo(HWND window, HDC dc, const RECT& cap, bool active) const {
  if (CaptionGradient == cgNever || (CaptionGradient == cgActive && !active)) return;
  // Leave the close button to the system, which also handles its clicks.
  RECT bar = cap;
  if (GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU) bar.right -= GetSystemMetrics(SM_CXSIZE) + 2;
  COLORREF from = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  COLORREF to = GradientEnd(from, active);
  int width = cap.right - cap.left;
  for (int i = 0; i < kBands; ++i) {
    RECT band = {cap.left + width * i / kBands, cap.top, cap.left + width * (i + 1) / kBands,
                 cap.bottom};
    if (band.left >= bar.right) break;
    if (band.right > bar.right) band.right = bar.right;
    HBRUSH brush = CreateSolidBrush(Mix(from, to, i, kBands - 1));
    FillRect(dc, &band, brush);
    DeleteObject(brush);
  }
  int x = cap.left + 2;
  // A dialog frame shows no icon; other windows show theirs, or their class's.
  HICON icon = nullptr;
  if (!(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME)) {
    icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL2, 0));
    if (!icon) icon = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICONSM));
  }
  if (icon) {
    int s = GetSystemMetrics(SM_CXSMICON);
    DrawIconEx(dc, x, cap.top + (cap.bottom - cap.top - s) / 2, icon, s, s, 0, nullptr, DI_NORMAL);
    x += s + 2;
  }
  wchar_t text[256];
  int n = GetWindowTextW(window, text, 256);
  NONCLIENTMETRICSW ncm;
  ncm.cbSize = sizeof(ncm);
  HFONT font = nullptr;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
    font = CreateFontIndirectW(&ncm.lfCaptionFont);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT tr = {x, cap.top, bar.right - 2, cap.bottom};
  DrawTextW(dc, text, n, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (font) {
    SelectObject(dc, old);
    DeleteObject(font);
  }
}

LRESULT CALLBACK TCaptionControl::Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                       DWORD_PTR data) {
  auto* self = reinterpret_cast<TCaptionControl*>(data);
  switch (msg) {
    case WM_NCPAINT:
    case WM_SETTEXT:
    case WM_NCACTIVATE: {
      LRESULT r = DefSubclassProc(w, msg, wp, lp);
      bool active = msg == WM_NCACTIVATE ? wp != FALSE : GetActiveWindow() == w;
      self->Paint(w, active);
      return r;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(w, Proc, 1);
      break;
  }
  return DefSubclassProc(w, msg, wp, lp);
}

void TCaptionControl::Attach(HWND window) {
  // With desktop composition the system draws the frame itself and ignores ours: ask for the
  // classic frame on this window. dwmapi comes from the system folder only, or not at all.
  if (HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    auto set = reinterpret_cast<SetAttribute>(
        reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    const DWORD disabled = 1;  // DWMNCRP_DISABLED for DWMWA_NCRENDERING_POLICY (2)
    if (set) set(window, 2, &disabled, sizeof disabled);
  }
  SetWindowSubclass(window, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}
