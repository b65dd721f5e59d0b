// A "person" that answers the real boxes from inside their modal loop: reads what the box
// shows, types into its entry and presses a button or key, as told.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

#include "tests/toolkit/test_form.h"
#include "toolkit/msgbox.h"

namespace lumo::test {

// type and how say what to do with the box; the other fields record what the box showed, and seen
// marks that it was answered.
struct Answer {
  std::wstring caption, text, ok, cancel, yes, no;
  bool passwordMasked = false;
  LRESULT limit = 0, defId = 0;
  const wchar_t* type = nullptr;  // typed into the entry
  enum { kPressOk, kPressYes, kPressNo, kPressCancel, kEscape, kClose, kEnter } how;
  bool seen = false;
};
// Points at the Answer of the box that ShowAnswered is showing at the moment, and is null at every
// other time.
inline Answer* g_answer = nullptr;

// Stops the enumeration at the first visible window of the dialog class and stores its handle in
// `out`.
inline BOOL CALLBACK FindBox(HWND h, LPARAM out) {
  wchar_t cls[32];
  GetClassNameW(h, cls, 32);
  if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h)) {
    *reinterpret_cast<HWND*>(out) = h;
    return FALSE;
  }
  return TRUE;
}

// A thread timer runs inside the box's modal loop, because that loop dispatches thread messages;
// it waits until a box shows, then answers only once and kills itself.
inline void CALLBACK AnswerTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (!box || !g_answer || g_answer->seen) return;
  KillTimer(nullptr, id);
  Answer& a = *g_answer;
  a.seen = true;
  a.caption = TextOf(box);
  a.text = TextOf(GetDlgItem(box, kBoxTextId));
  a.ok = TextOf(GetDlgItem(box, IDOK));
  a.cancel = TextOf(GetDlgItem(box, IDCANCEL));
  a.yes = TextOf(GetDlgItem(box, IDYES));
  a.no = TextOf(GetDlgItem(box, IDNO));
  // The low word of DM_GETDEFID is the id of the default button.
  a.defId = LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0));
  if (HWND entry = GetDlgItem(box, kBoxEntryId)) {
    a.passwordMasked = (GetWindowLongW(entry, GWL_STYLE) & ES_PASSWORD) != 0;
    a.limit = SendMessageW(entry, EM_GETLIMITTEXT, 0, 0);
    // The text goes in before the button is pressed, so the box reads it when the press arrives.
    if (a.type) SetWindowTextW(entry, a.type);
  }
  HWND focus = GetFocus();
  switch (a.how) {
    case Answer::kPressOk:
      // Posted rather than sent, so the timer callback returns before the box ends its modal loop.
      PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
      break;
    case Answer::kPressYes:
      PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
      break;
    case Answer::kPressNo:
      PostMessageW(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
      break;
    case Answer::kPressCancel:
      PostMessageW(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
      break;
    case Answer::kEscape:
      // The keys go to the focused control; the dialog's loop turns Escape into cancel and Enter
      // into the default button.
      PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0);
      break;
    case Answer::kEnter:
      PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0);
      break;
    case Answer::kClose:
      PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
}

inline int ShowAnswered(TBoxRequest& req, Answer& a) {
  g_answer = &a;
  // With no window and id 0, SetTimer makes a new thread timer every 30 ms that calls AnswerTimer
  // until a box has been answered.
  SetTimer(nullptr, 0, 30, AnswerTimer);
  int r = ShowBox(req);
  g_answer = nullptr;
  return r;
}

}  // namespace lumo::test
