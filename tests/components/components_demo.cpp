// Shows the three lamp colours unlit, lit and disabled and the animation playing, for a
// screenshot. Usage: components_demo READY_FILE QUIT_FILE
// Writes READY_FILE once the window has played for a moment, ends when QUIT_FILE appears
// (or after 30 s).
#include <windows.h>
#include <shellapi.h>

#include "components/anifile.h"
#include "components/led.h"
#include "toolkit/control.h"

namespace {

class DemoWindow : public TCustomControl {
 public:
  // CreateParams below treats this 300 by 170 size as the client area.
  explicit DemoWindow(TComponent* owner) : TCustomControl(owner) {
    SetColor(clBtnFace);
    SetText(L"Lumo components");
    SetBounds(80, 80, 300, 170);
  }

 protected:
  // Grows the size by the frame of the chosen style, so 300 by 170 stays the client area and the
  // lamps at fixed coordinates fit.
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    RECT r = {0, 0, Width(), Height()};
    AdjustWindowRect(&r, p.Style, FALSE);
    p.Width = r.right - r.left;
    p.Height = r.bottom - r.top;
  }
  void Paint() override {
    HDC dc = Canvas().Handle();
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const wchar_t* columns[] = {L"unlit", L"lit", L"disabled"};
    const wchar_t* rows[] = {L"red", L"green", L"yellow"};
    // The labels follow the lamp grid in main: column headings at x = 70 + 50i sit eight pixels
    // left of the 12-pixel lamps at 78 + 50i, and row labels at y = 34 + 24i line up with the lamp
    // rows.
    for (int i = 0; i < 3; ++i) TextOutW(dc, 70 + 50 * i, 12, columns[i], lstrlenW(columns[i]));
    for (int i = 0; i < 3; ++i) TextOutW(dc, 12, 34 + 24 * i, rows[i], lstrlenW(rows[i]));
    TextOutW(dc, 12, 118, L"animation", 9);
    SelectObject(dc, old);
  }
};

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // Needs exactly the program name and the two file paths.
  if (argc != 3) return 2;

  TComponent owner(nullptr);
  auto* form = new DemoWindow(&owner);
  const TLEDColor colours[] = {lcRed, lcGreen, lcYellow};
  // The row picks the colour. Column 0 is unlit, 1 lit and 2 disabled, matching the painted
  // headings.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      auto* led = new TLED(&owner);
      led->SetParent(form);
      led->SetBounds(78 + 50 * col, 34 + 24 * row, 12, 13);
      led->ChangeColor(colours[row]);
      led->ChangeLit(col == 1);
      led->SetEnabled(col != 2);
    }
  auto* ganim = new TAniIcon(&owner);
  ganim->SetParent(form);
  ganim->SetBounds(78, 112, 41, 41);
  LoadAnimationResource(ganim);
  ganim->SetAnimated(true);
  auto* still = new TAniIcon(&owner);  // the ninth frame, held
  still->SetParent(form);
  still->SetBounds(128, 112, 41, 41);
  LoadAnimationResource(still);
  // Index 8 is the ninth frame. Since this icon is never set animated, it keeps showing that
  // frame.
  still->SetFrame(8);
  ShowWindow(form->Handle(), SW_SHOW);

  bool ready = false;
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The unsigned subtraction keeps elapsed right even when GetTickCount wraps.
    DWORD elapsed = GetTickCount() - start;
    if (!ready && elapsed > 1500) {
      // Creates or empties READY_FILE once, 1.5 s in, so the animation has advanced before the
      // screenshot.
      HANDLE f = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      CloseHandle(f);
      ready = true;
    }
    if (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES || elapsed > 30000) break;
    // Sleeps up to 20 ms or until a message arrives, so the loop neither spins nor leaves messages
    // waiting.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return 0;
}
