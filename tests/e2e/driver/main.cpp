// lumo-drive: the driver as a command, for scripts such as the demo. Runs its steps in order
// against one started program and stops at the first that fails (exit code 1). Steps:
//   start EXE [DIR]          start the program (working folder DIR)
//   window CAPTION           wait for its top-level window with this caption; later steps use it
//   click TEXT               press the push button with this caption in the current window
//   dialog CAPTION           wait for a dialog of the program; print its caption, text, buttons
//   press TEXT               press a button of the last dialog
//   gone                     wait until the current window is closed or hidden
//   anywindow TEXT           wait for a top-level window of any program whose caption holds
//                            TEXT (a program the started one has started); it becomes current
//   text CLASS TEXT          wait until a control of this class shows this text
//   shot FILE.png            screenshot of the screen (Unix path; needs DISPLAY)
//   show                     print the program's windows and controls
//   exit                     wait for the program to end and print its exit code
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"

using namespace lumo::e2e;

namespace {

std::string Bytes(const std::wstring& w) { return Narrow(w); }

using Wanted = std::pair<const std::wstring*, HWND*>;

// A named stdcall function: a lambda has no such calling convention on 32-bit.
BOOL CALLBACK FindHolding(HWND h, LPARAM lp) {
  auto* ctx = reinterpret_cast<Wanted*>(lp);
  wchar_t buf[512];
  if (IsWindowVisible(h) && GetWindowTextW(h, buf, 512) &&
      std::wstring(buf).find(*ctx->first) != std::wstring::npos) {
    *ctx->second = h;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> a(argv + 1, argv + argc);
  std::optional<Process> p;
  HWND current = nullptr;
  std::optional<Dialog> dialog;
  auto fail = [&](const std::string& what) {
    std::printf("lumo-drive: %s\n", what.c_str());
    if (p) std::printf("windows: %s\n", Describe(p->id()).c_str());
    std::fflush(stdout);
    return 1;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    const std::wstring& step = a[i];
    auto arg = [&](size_t k) { return i + k < a.size() ? a[i + k] : std::wstring(); };
    if (step == L"start") {
      std::wstring dir =
          (i + 2 < a.size() && a[i + 2].find(L'\\') != std::wstring::npos) ? a[i + 2] : L"";
      DWORD err = 0;
      p = Process::Start(arg(1), L"", dir, &err);
      if (!p) return fail("cannot start " + Bytes(arg(1)) + " (error " + std::to_string(err) + ")");
      i += dir.empty() ? 1 : 2;
    } else if (!p) {
      return fail("no program started before " + Bytes(step));
    } else if (step == L"window") {
      current = WaitTop(p->id(), nullptr, arg(1).c_str());
      if (!current) return fail("no window \"" + Bytes(arg(1)) + "\"");
      ++i;
    } else if (step == L"anywindow") {
      std::wstring want = arg(1);
      bool found = WaitUntil([&] {
        current = nullptr;
        Wanted ctx{&want, &current};
        EnumWindows(FindHolding, reinterpret_cast<LPARAM>(&ctx));
        return current != nullptr;
      });
      if (!found) return fail("no window holding \"" + Bytes(want) + "\"");
      std::printf("window \"%s\"\n", Bytes(Text(current)).c_str());
      ++i;
    } else if (step == L"click") {
      HWND b = current ? WaitControl(current, L"Button", arg(1).c_str()) : nullptr;
      if (!b) return fail("no button \"" + Bytes(arg(1)) + "\"");
      Click(b);
      ++i;
    } else if (step == L"dialog") {
      dialog = WaitDialog(p->id(), arg(1).c_str());
      if (!dialog) return fail("no dialog \"" + Bytes(arg(1)) + "\"");
      std::string buttons;
      for (auto& b : dialog->buttons) buttons += " [" + Bytes(b) + "]";
      std::printf("dialog \"%s\": \"%s\"%s\n", Bytes(dialog->caption).c_str(),
                  Bytes(dialog->text).c_str(), buttons.c_str());
      ++i;
    } else if (step == L"press") {
      if (!dialog || !Press(*dialog, arg(1))) return fail("no button \"" + Bytes(arg(1)) + "\"");
      ++i;
    } else if (step == L"gone") {
      if (!current || !WaitGone(current)) return fail("window still shown");
    } else if (step == L"text") {
      HWND c = current ? WaitControl(current, arg(1).c_str(), arg(2).c_str()) : nullptr;
      if (!c) return fail("no " + Bytes(arg(1)) + " showing \"" + Bytes(arg(2)) + "\"");
      i += 2;
    } else if (step == L"shot") {
      if (!Screenshot(Bytes(arg(1))))
        std::printf("lumo-drive: screenshot %s failed\n", Bytes(arg(1)).c_str());
      ++i;
    } else if (step == L"show") {
      std::printf("windows: %s\n", Describe(p->id()).c_str());
    } else if (step == L"exit") {
      DWORD code = 0;
      if (!p->WaitExit(Scaled(std::chrono::seconds(60)), &code))
        return fail("program still running");
      std::printf("exit code %lu\n", code);
    } else {
      return fail("unknown step " + Bytes(step));
    }
    std::fflush(stdout);
  }
  // Leave a program that was not waited for running: the caller decides.
  if (p && p->Running()) {
    std::printf("program left running\n");
    exit(0);
  }
  return 0;
}
