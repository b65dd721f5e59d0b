// Drives a running Windows program from outside, the way a person would: windows found by
// process id and class or caption, controls by id or class and text, clicks posted and every
// state change polled for up to a deadline (a click posted to a program that is about to open a
// modal box would block a sent one). Used by the end-to-end tests and by the demo.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::e2e {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Every deadline goes through this: it multiplies by LUMO_E2E_TIME_SCALE from the environment
// (under the emulated 32-bit Wine a process start takes seconds).
Millis Scaled(Millis base);
// Long enough for a cold Wine start, short enough that a hung program fails a test quickly.
extern const Millis kWait;

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
// "/work/x/y" -> "Z:\work\x\y"; a path that already has a drive letter is only re-slashed.
std::wstring WindowsPath(std::string_view path);
// Folder of the running program, with no final backslash.
std::wstring OwnFolder();

// Polls pred every 20 ms until it holds or the deadline passes; true when it held.
bool WaitUntil(const std::function<bool()>& pred, Millis timeout = kWait);

// A started program. Ends it (TerminateProcess) if it is still running when destroyed, so a
// failed test never leaves a window behind for the next one.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  // args is appended after the quoted program path; workDir empty means the caller's folder.
  static std::optional<Process> Start(const std::wstring& exe, const std::wstring& args = L"",
                                      const std::wstring& workDir = L"", DWORD* error = nullptr);

  DWORD id() const { return info_.dwProcessId; }
  HANDLE handle() const { return info_.hProcess; }
  bool Running() const;
  // True when the program ended within the timeout; code gets its full exit code.
  bool WaitExit(Millis timeout = kWait, DWORD* code = nullptr);
  void Kill();

 private:
  PROCESS_INFORMATION info_{};
};

// Top-level windows of a process, in z-order. visibleOnly skips hidden ones.
std::vector<HWND> TopWindows(DWORD pid, bool visibleOnly = true);
// First visible top-level window of the process matching class and caption (null = any).
HWND FindTop(DWORD pid, const wchar_t* cls, const wchar_t* caption);
HWND WaitTop(DWORD pid, const wchar_t* cls, const wchar_t* caption, Millis timeout = kWait);

// Descendants of parent (any depth), in creation order.
std::vector<HWND> Children(HWND parent);
HWND FindControl(HWND parent, int id);
// Class and text must match exactly; null matches anything.
HWND FindControl(HWND parent, const wchar_t* cls, const wchar_t* text);
HWND WaitControl(HWND parent, const wchar_t* cls, const wchar_t* text, Millis timeout = kWait);

std::wstring ClassOf(HWND hwnd);
// Text through WM_GETTEXT (works across processes, unlike GetWindowText for controls).
std::wstring Text(HWND hwnd);
bool SetText(HWND hwnd, std::wstring_view text);
int ProgressPos(HWND bar);
bool Checked(HWND box);
bool Visible(HWND hwnd);
RECT WindowRect(HWND hwnd);

// Colour of a pixel as the screen shows it, at client coordinates of hwnd (CLR_INVALID when it
// cannot be read). Lets a test look at painted state that no message reports, such as a lamp.
COLORREF ScreenPixel(HWND hwnd, int x, int y);
// Mean colour of a client rectangle.
COLORREF ScreenMean(HWND hwnd, RECT r);

// Posts BM_CLICK and returns at once: the program may open a modal box in response.
void Click(HWND button);
// Types text as WM_CHAR messages (what a keyboard gives an edit box with the focus).
void Type(HWND edit, std::wstring_view text);
// Posts a key press and release (WM_KEYDOWN/WM_KEYUP) to a window.
void Key(HWND hwnd, WORD vk);
// Asks a window to close as its caption-bar close button does.
void CloseByCaptionButton(HWND hwnd);

// A message box or other dialog ("#32770") as the user sees it.
struct Dialog {
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  std::wstring caption;
  std::wstring text;                  // texts of its static controls, joined by "\n"
  std::vector<std::wstring> buttons;  // captions of its visible push buttons, in order
  bool HasButton(std::wstring_view caption) const;
};
std::optional<Dialog> ReadDialog(HWND hwnd);
// The process's visible "#32770" dialogs.
std::vector<HWND> Dialogs(DWORD pid);
// Waits for a dialog of the process; caption null = any.
std::optional<Dialog> WaitDialog(DWORD pid, const wchar_t* caption = nullptr,
                                 Millis timeout = kWait);
// Presses the dialog's push button with exactly this caption; false when it has none.
bool Press(const Dialog& dialog, std::wstring_view button);
// Waits until the window is gone or hidden.
bool WaitGone(HWND hwnd, Millis timeout = kWait);

// Saves the X screen (the Wine virtual desktop) as a PNG through ImageMagick's import, which
// Wine starts as a Unix program. Wine cannot wait for a Unix process, so this waits for the
// file to appear and stop growing. png is a Unix path. False when no picture arrived.
bool Screenshot(const std::string& png, Millis timeout = kWait);

// Readable one-line description of a process's windows, for failure messages.
std::string Describe(DWORD pid);

}  // namespace lumo::e2e
