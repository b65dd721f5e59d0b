// The windows at 96, 120, 144 and 192 DPI, as Wine renders a program at the DPI set in the
// registry: every control lies inside its window and every text fits its control, in the idle
// view, the about box, the password box, the working view and an error box. Screenshots of each
// land in the artifacts as dpi<N>-*.png.
#include "lumo_fixture.h"

using namespace lumo::e2e;

namespace {

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";

// The DPI programs started from now on render at; 0 removes the setting (Wine's 96).
void SetLogPixels(DWORD dpi) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  if (dpi)
    RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), 4);
  else
    RegDeleteValueW(key, L"LogPixels");
  RegCloseKey(key);
}

DWORD LogPixels() {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS)
    return 0;
  return value;
}

// The font a window of the program uses at `dpi`: the forms' 8-point "MS Sans Serif" is given
// in pixels at 96 DPI (height -11) and scaled; the boxes' comes from their template, in points.
struct Font {
  Font(int dpi, bool box) {
    h = CreateFontW(box ? -MulDiv(8, dpi, 72) : -MulDiv(11, dpi, 96), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                    DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, h);
  }
  ~Font() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(h);
  }
  HFONT h;
  HDC dc;
  HGDIOBJ old;
};

RECT RectIn(HWND top, HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The text as drawn: "&&" shows one ampersand, a single one marks the mnemonic.
std::wstring Shown(const std::wstring& text, bool prefix) {
  if (!prefix) return text;
  std::wstring s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    s += text[i];
  }
  return s;
}

// Room a text needs in a control of this class and style, and the room the control has.
struct Need {
  SIZE need, room;
  bool skip;
};

Need Measure(HWND h, const Font& font, int dpi) {
  const std::wstring cls = ClassOf(h);
  const LONG style = GetWindowLongW(h, GWL_STYLE);
  RECT client;
  GetClientRect(h, &client);
  SIZE room = {client.right, client.bottom};
  const bool isStatic = _wcsicmp(cls.c_str(), L"Static") == 0;
  const bool isButton = _wcsicmp(cls.c_str(), L"Button") == 0;
  std::wstring text = Text(h);
  if (text.empty() || (isStatic && (style & SS_TYPEMASK) == SS_ICON) || (!isStatic && !isButton))
    return {{0, 0}, room, true};
  text = Shown(text, !(isStatic && (style & SS_NOPREFIX)));
  const int type = style & 0xF;
  const bool checkBox = isButton && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX);
  const bool oneLine = isButton || (isStatic && (type == SS_LEFTNOWORDWRAP));
  RECT r = {0, 0, room.cx, 0};
  UINT flags = DT_CALCRECT | DT_NOPREFIX | (oneLine ? DT_SINGLELINE : DT_WORDBREAK);
  DrawTextW(font.dc, text.c_str(), -1, &r, flags);
  SIZE need = {r.right, r.bottom};
  if (checkBox) need.cx += MulDiv(13 + 4, dpi, 96);          // the tick box and the gap after it
  if (isButton && !checkBox) need.cx += MulDiv(6, dpi, 96);  // the push button's frame
  if (isStatic && (style & SS_ENDELLIPSIS)) need.cx = 0;     // may end in "..."
  if (!oneLine) need.cx = 0;                                 // wrapped within its width
  return {need, room, false};
}

// Every visible control of `top` lies inside its client area, and every text fits its control.
void ExpectLaidOut(HWND top, int dpi, bool box) {
  ASSERT_TRUE(top);
  Font font(dpi, box);
  RECT client;
  GetClientRect(top, &client);
  int checked = 0;
  for (HWND h : Children(top)) {
    if (!IsWindowVisible(h)) continue;
    const std::string what =
        Narrow(ClassOf(h)) + " " + std::to_string(GetDlgCtrlID(h)) + " \"" + Narrow(Text(h)) + "\"";
    SCOPED_TRACE(what);
    RECT r = RectIn(top, h);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << "at " << r.left << "," << r.top << "-" << r.right << "," << r.bottom << " in "
        << client.right << "x" << client.bottom;
    Need n = Measure(h, font, dpi);
    if (n.skip) continue;
    ++checked;
    EXPECT_LE(n.need.cx, n.room.cx) << "text width";
    EXPECT_LE(n.need.cy, n.room.cy) << "text height";
  }
  EXPECT_GT(checked, 0);
}

class Dpi : public LumoTest {
 protected:
  void SetUp() override {
    LumoTest::SetUp();
    saved = LogPixels();
  }
  void TearDown() override { SetLogPixels(saved); }
  DWORD saved = 0;
};

// One run at each scale: idle view, about box, password box, then the working view with the
// error box of a destination that cannot be made.
TEST_F(Dpi, EveryControlInsideItsWindowAndEveryTextFitsAtEachScale) {
  for (int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE("DPI " + std::to_string(dpi));
    const std::string name = "dpi" + std::to_string(dpi);
    dir = TestFolder(Widen(name));
    ASSERT_NO_FATAL_FAILURE(SetLogPixels(dpi));
    ArchiveSpec spec = ThreeFiles();
    spec.title = "Scaled window";
    spec.description = "Holiday photographs, 2026: three files to look at on any screen.";
    spec.aboutText = "Made for the family, with love.";
    spec.webAddress = "www.example.org";
    spec.runCommand = "ten.txt";
    spec.password = "pw";
    // Under a file: the folder cannot be made, and the run fails with its box.
    ASSERT_TRUE(WriteBytes(dir + L"\\file", "x"));
    spec.destFolder = Narrow(dir) + "\\file\\out";
    archive = BuildArchive(spec, dir);
    ASSERT_NO_FATAL_FAILURE(StartProgram(archive.program, dir, L"Scaled window"));
    ExpectLaidOut(main, dpi, false);
    Shot(name + "-idle");

    Press(L"A&bout");
    HWND about = WaitTop(p->id(), LUMO_CLASS_ABOUT, LUMO_ABOUT_CAPTION);
    ExpectLaidOut(about, dpi, false);
    Shot(name + "-about");
    Click(FindControl(about, LUMO_ID_MBOK));
    EXPECT_TRUE(WaitGone(about)) << Why();

    Press(L"&Extract");
    Dialog password = ExpectBox(LUMO_BOX_PASSWORD_CAPTION, L"Please enter the password :");
    ExpectLaidOut(password.hwnd, dpi, true);
    Shot(name + "-password");
    SetText(FindControl(password.hwnd, LUMO_ID_BOX_ENTRY), L"pw");
    Answer(password, L"OK");

    Dialog error = ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Cannot extract the files !");
    ExpectLaidOut(main, dpi, false);
    ExpectLaidOut(error.hwnd, dpi, true);
    // Side by side for the picture: the window at the top, the box below it.
    RECT w = WindowRect(main);
    SetWindowPos(main, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(error.hwnd, nullptr, 0, w.bottom - w.top + 4, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Shot(name + "-working-error");
    Answer(error, L"OK");
    ExpectEnd(0);
  }
}

}  // namespace
