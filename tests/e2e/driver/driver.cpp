/*
 * Implements the driver declared in driver.h with plain Win32 calls. Deadlines are multiplied by a
 * factor read once from the environment. Every wait goes through WaitUntil's 20 ms polling, and
 * reads of another process's windows go through SendMessageTimeoutW, so a hung program cannot
 * stall a test. Windows are found by enumerating all top-level windows and filtering by process
 * id, then walking their descendants. Input is only ever posted. Process owns the handles that
 * CreateProcessW returns and closes them in Kill, which the destructor and move assignment both
 * call.
 */
#include "driver.h"

#include <commctrl.h>

#include <cstdlib>
#include <thread>

#include "toolkit/window_names.h"

namespace lumo::e2e {
namespace {

// A program busy in a long handler still answers sent messages when it peeks at its queue;
// one that never does must not hang the driver.
const Millis kSendTimeout = Scaled(Millis(5000));

// The value the window returned. It is 0 when the call timed out or failed, and ok then reads
// false, so callers that need to tell a real 0 from a failure pass ok.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* ok = nullptr) {
  DWORD_PTR result = 0;
  LRESULT r = SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_NORMAL,
                                  static_cast<UINT>(kSendTimeout.count()), &result);
  if (ok) *ok = r != 0;
  return static_cast<LRESULT>(result);
}

}  // namespace

Millis Scaled(Millis base) {
  // The factor is computed once, on first use. An unset or unparsable value (atof gives 0) or
  // anything below 1 becomes 1, so deadlines only ever grow: with a factor of 2.5, 5000 ms becomes
  // 12500 ms.
  static const double scale = [] {
    const char* s = std::getenv("LUMO_E2E_TIME_SCALE");
    double f = s ? std::atof(s) : 1.0;
    return f >= 1.0 ? f : 1.0;
  }();
  return Millis(static_cast<Millis::rep>(static_cast<double>(base.count()) * scale));
}

// 20 seconds before scaling.
const Millis kWait = Scaled(Millis(20000));

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call only measures and the second fills. Because the length is passed explicitly, no
  // terminator is counted or written.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring WindowsPath(std::string_view path) {
  std::wstring w = Widen(path);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  // A Unix absolute path now starts with a backslash and gets Wine's Z: drive: "/work/x" becomes
  // "\work\x", then "Z:\work\x".
  if (!w.empty() && w[0] == L'\\') w = L"Z:" + w;
  return w;
}

std::wstring OwnFolder() {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  std::wstring p(buf, n);
  // A module path with no separator at all falls back to the current folder.
  auto cut = p.find_last_of(L"\\/");
  return cut == std::wstring::npos ? L"." : p.substr(0, cut);
}

bool WaitUntil(const std::function<bool()>& pred, Millis timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    // One last check after the deadline, so a condition that became true during the final sleep
    // still counts.
    if (Clock::now() >= end) return pred();
    std::this_thread::sleep_for(Millis(20));
  }
}

// ---- Process -----------------------------------------------------------------------------

Process::Process(Process&& other) noexcept : info_(other.info_) { other.info_ = {}; }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // This object owns its handles, so the process it held is ended before it takes the other's.
    Kill();
    info_ = other.info_;
    other.info_ = {};
  }
  return *this;
}

Process::~Process() { Kill(); }

std::optional<Process> Process::Start(const std::wstring& exe, const std::wstring& args,
                                      const std::wstring& workDir, DWORD* error) {
  std::wstring cmd = L"\"" + exe + L"\"";
  if (!args.empty()) cmd += L" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  Process p;
  // CreateProcessW may write into the command line, hence the writable cmd.data() rather than
  // c_str().
  BOOL ok = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           workDir.empty() ? nullptr : workDir.c_str(), &si, &p.info_);
  if (!ok) {
    if (error) *error = GetLastError();
    p.info_ = {};
    return std::nullopt;
  }
  // Let the caller look for windows as soon as the program waits for input.
  WaitForInputIdle(p.info_.hProcess, 5000);
  return std::optional<Process>(std::move(p));
}

bool Process::Running() const {
  // Not yet ended: the process handle exists and is not signalled.
  return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

bool Process::WaitExit(Millis timeout, DWORD* code) {
  if (!info_.hProcess) return false;
  // A timeout and a failed wait both report false, and the exit code is then left untouched.
  if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return false;
  if (code) GetExitCodeProcess(info_.hProcess, code);
  return true;
}

void Process::Kill() {
  if (info_.hProcess) {
    if (Running()) {
      // A program still running when Kill is called exits with this code. The wait gives it up to
      // 5 s to actually end before the handle is closed.
      TerminateProcess(info_.hProcess, 0xDEAD);
      WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hProcess);
  }
  if (info_.hThread) CloseHandle(info_.hThread);
  // Clearing info_ makes a second Kill, such as the destructor's after an explicit call, do
  // nothing.
  info_ = {};
}

// ---- Windows -----------------------------------------------------------------------------

namespace {

struct TopCtx {
  // pid selects the owning process, visible filters hidden windows, and out collects matches in
  // EnumWindows order.
  DWORD pid;
  bool visible;
  std::vector<HWND> out;
};

// Enumeration callbacks are named functions: a lambda has no stdcall convention on 32-bit.
BOOL CALLBACK AddTop(HWND h, LPARAM lp) {
  auto* c = reinterpret_cast<TopCtx*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(h, &owner);
  if (owner == c->pid && (!c->visible || IsWindowVisible(h))) c->out.push_back(h);
  // Returning TRUE keeps the enumeration going over every top-level window.
  return TRUE;
}

BOOL CALLBACK AddChild(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindows(DWORD pid, bool visibleOnly) {
  TopCtx ctx{pid, visibleOnly, {}};
  EnumWindows(AddTop, reinterpret_cast<LPARAM>(&ctx));
  return ctx.out;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t buf[256];
  int n = GetClassNameW(hwnd, buf, 256);
  // GetClassNameW returns 0 on failure, which gives an empty class name.
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring Text(HWND hwnd) {
  if (!hwnd) return {};
  // The text may change between the two messages (a status line during a run): read into a
  // roomy buffer and read again when the text filled it.
  bool ok = false;
  auto len = Send(hwnd, WM_GETTEXTLENGTH, 0, 0, &ok);
  if (!ok || len < 0) return {};
  // A text of length 10 gets room 266 and a 267-character buffer. Any reply shorter than room is
  // complete. A reply that reaches room may have been cut, so the room grows fourfold and the text
  // is read again.
  size_t room = static_cast<size_t>(len) + 256;
  for (;;) {
    std::wstring buf(room + 1, L'\0');
    auto got = Send(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), &ok);
    if (!ok || got < 0) return {};
    if (static_cast<size_t>(got) < room) {
      buf.resize(static_cast<size_t>(got));
      return buf;
    }
    room *= 4;
  }
}

bool SetText(HWND hwnd, std::wstring_view text) {
  std::wstring t(text);
  bool ok = false;
  auto r = Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()), &ok);
  // True only when the message got through and the window accepted the text.
  return ok && r;
}

HWND FindTop(DWORD pid, const wchar_t* cls, const wchar_t* caption) {
  for (HWND h : TopWindows(pid)) {
    // Classes compare without case, while captions must match exactly.
    if (cls && _wcsicmp(ClassOf(h).c_str(), cls) != 0) continue;
    if (caption && Text(h) != caption) continue;
    return h;
  }
  return nullptr;
}

HWND WaitTop(DWORD pid, const wchar_t* cls, const wchar_t* caption, Millis timeout) {
  HWND found = nullptr;
  // The handle is kept from inside the predicate, so it is null only when the deadline passed.
  WaitUntil([&] { return (found = FindTop(pid, cls, caption)) != nullptr; }, timeout);
  return found;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  EnumChildWindows(parent, AddChild, reinterpret_cast<LPARAM>(&out));
  return out;
}

HWND FindControl(HWND parent, int id) {
  for (HWND h : Children(parent))
    if (GetDlgCtrlID(h) == id) return h;
  return nullptr;
}

HWND FindControl(HWND parent, const wchar_t* cls, const wchar_t* text) {
  for (HWND h : Children(parent)) {
    if (cls && _wcsicmp(ClassOf(h).c_str(), cls) != 0) continue;
    if (text && Text(h) != text) continue;
    return h;
  }
  return nullptr;
}

HWND WaitControl(HWND parent, const wchar_t* cls, const wchar_t* text, Millis timeout) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindControl(parent, cls, text)) != nullptr; }, timeout);
  return found;
}

// A hung or missing bar reads as position 0.
int ProgressPos(HWND bar) { return static_cast<int>(Send(bar, PBM_GETPOS, 0, 0)); }

bool Checked(HWND box) { return Send(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

bool Visible(HWND hwnd) { return hwnd && IsWindowVisible(hwnd); }

RECT WindowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

COLORREF ScreenPixel(HWND hwnd, int x, int y) {
  POINT pt{x, y};
  ClientToScreen(hwnd, &pt);
  // The screen DC shows whatever lies on top at that point, even another window covering hwnd.
  HDC dc = GetDC(nullptr);
  COLORREF c = GetPixel(dc, pt.x, pt.y);
  ReleaseDC(nullptr, dc);
  return c;
}

COLORREF ScreenMean(HWND hwnd, RECT r) {
  unsigned long sum[3] = {}, n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      COLORREF c = ScreenPixel(hwnd, x, y);
      if (c == CLR_INVALID) return CLR_INVALID;
      // Every pixel is read through its own screen DC, and one unreadable pixel spoils the whole
      // mean. Red values 200 and 100 average to 150.
      sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c), ++n;
    }
  // An empty rectangle has no mean.
  if (!n) return CLR_INVALID;
  return RGB(sum[0] / n, sum[1] / n, sum[2] / n);
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void Type(HWND edit, std::wstring_view text) {
  // lParam 1 is a repeat count of one.
  for (wchar_t c : text) PostMessageW(edit, WM_CHAR, c, 1);
}

void Key(HWND hwnd, WORD vk) {
  UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  PostMessageW(hwnd, WM_KEYDOWN, vk, 1 | (static_cast<LPARAM>(scan) << 16));
  // For the release, bit 30 marks the key as previously down and bit 31 marks the transition to
  // up.
  PostMessageW(hwnd, WM_KEYUP, vk, 1 | (static_cast<LPARAM>(scan) << 16) | (3u << 30));
}

void CloseByCaptionButton(HWND hwnd) { PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

// ---- Dialogs -----------------------------------------------------------------------------

bool Dialog::HasButton(std::wstring_view c) const {
  for (auto& b : buttons)
    if (b == c) return true;
  return false;
}

std::optional<Dialog> ReadDialog(HWND hwnd) {
  if (!IsWindow(hwnd)) return std::nullopt;
  Dialog d;
  d.hwnd = hwnd;
  d.owner = GetWindow(hwnd, GW_OWNER);
  d.caption = Text(hwnd);
  for (HWND c : Children(hwnd)) {
    if (!IsWindowVisible(c)) continue;
    std::wstring cls = ClassOf(c);
    LONG style = GetWindowLongW(c, GWL_STYLE);
    if (_wcsicmp(cls.c_str(), L"Static") == 0) {
      LONG kind = style & SS_TYPEMASK;
      // Image statics carry no readable text.
      if (kind == SS_ICON || kind == SS_BITMAP || kind == SS_ENHMETAFILE) continue;
      std::wstring t = Text(c);
      if (t.empty()) continue;
      if (!d.text.empty()) d.text += L"\n";
      d.text += t;
    } else if (_wcsicmp(cls.c_str(), L"Button") == 0) {
      LONG kind = style & BS_TYPEMASK;
      // Only push buttons are collected, so check boxes and radio buttons never appear among the
      // dialog's buttons.
      if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) d.buttons.push_back(Text(c));
    }
  }
  return d;
}

std::vector<HWND> Dialogs(DWORD pid) {
  std::vector<HWND> out;
  for (HWND h : TopWindows(pid))
    if (ClassOf(h) == LUMO_CLASS_BOX) out.push_back(h);
  return out;
}

std::optional<Dialog> WaitDialog(DWORD pid, const wchar_t* caption, Millis timeout) {
  std::optional<Dialog> found;
  WaitUntil(
      [&] {
        for (HWND h : Dialogs(pid)) {
          auto d = ReadDialog(h);
          // A box is ready once its buttons exist; before that it is still being built.
          if (d && !d->buttons.empty() && (!caption || d->caption == caption)) {
            found = std::move(d);
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

// Searches every visible Button child, not just the ones ReadDialog listed, and compares the
// caption as stored, ampersands included.
bool Press(const Dialog& dialog, std::wstring_view button) {
  for (HWND c : Children(dialog.hwnd)) {
    if (_wcsicmp(ClassOf(c).c_str(), L"Button") != 0 || !IsWindowVisible(c)) continue;
    if (Text(c) == button) {
      Click(c);
      return true;
    }
  }
  return false;
}

bool WaitGone(HWND hwnd, Millis timeout) {
  // A destroyed window and a hidden one both count as gone.
  return WaitUntil([&] { return !IsWindow(hwnd) || !IsWindowVisible(hwnd); }, timeout);
}

bool Screenshot(const std::string& png, Millis timeout) {
  std::wstring win = WindowsPath(png);
  // Removing the old picture keeps the size check from settling on it before the new one is
  // written.
  DeleteFileW(win.c_str());
  auto slash = win.find_last_of(L'\\');
  if (slash != std::wstring::npos) {
    // Create the folders one level at a time; the first ones exist already.
    for (size_t i = 3; i <= slash; ++i)
      if (win[i] == L'\\' || i == slash) CreateDirectoryW(win.substr(0, i).c_str(), nullptr);
  }
  std::wstring cmd = L"/usr/bin/import -window root \"" + Widen(png) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // Nothing waits on the started process, so its handles are released at once.
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  LONGLONG last = -1;
  int stable = 0;
  return WaitUntil(
      [&] {
        WIN32_FILE_ATTRIBUTE_DATA a{};
        if (!GetFileAttributesExW(win.c_str(), GetFileExInfoStandard, &a)) return false;
        LONGLONG size = (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
        // The count only rises while the size is nonzero and unchanged since the previous poll;
        // any change starts it over.
        stable = (size > 0 && size == last) ? stable + 1 : 0;
        last = size;
        return stable >= 10;  // unchanged for 200 ms
      },
      timeout);
}

std::string Describe(DWORD pid) {
  std::wstring s;
  // Hidden windows are listed too, marked as such, since a failure is often a window that never
  // became visible.
  for (HWND h : TopWindows(pid, false)) {
    s += L"[" + ClassOf(h) + L" \"" + Text(h) + L"\"" + (IsWindowVisible(h) ? L"" : L" hidden");
    for (HWND c : Children(h)) {
      s += L" {" + ClassOf(c) + L" " + std::to_wstring(GetDlgCtrlID(c)) + L" \"" + Text(c) + L"\"" +
           (IsWindowVisible(c) ? L"" : L" hidden") + L"}";
    }
    s += L"] ";
  }
  return Narrow(s);
}

}  // namespace lumo::e2e
