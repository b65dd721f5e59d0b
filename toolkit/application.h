// The application object: the task-bar window that owns every form, the message loop and the
// end request.
#pragma once

#include <windows.h>

class TForm;
struct ITaskbarList3;

class TApplication {
 public:
  // Common controls, and DLLs from the system folder only.
  void Initialize();
  // The task bar shows this title (the main form's caption is its own).
  void SetTitle(const wchar_t* title);
  const wchar_t* Title() const { return title_; }
  // The hidden owner window of every form; also receives the timers' messages.
  HWND Handle();

  // The first form registered is the main form: closing it ends the program.
  void AddForm(TForm* form);
  void RemoveForm(TForm* form);
  TForm* MainForm() const { return forms_[0]; }
  TForm* FormOfWindow(HWND root) const;

  // Shows the main form and dispatches messages until the end request.
  void Run();
  // The end request: the loop stops once the handler in progress has returned. Boxes shown
  // after it still wait for their buttons. Making it again changes nothing.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // One message through our keyboard handling (tab order, hints, accelerators) and dispatch.
  void DispatchOne(MSG& msg);

  // Progress on the task bar button, from when the shell says it has made the button (the
  // registered message "TaskbarButtonCreated"); without a task bar these do nothing.
  void TaskbarProgress(int position, int max);
  void TaskbarError();

  // The last-resort handler: shows the error's text, then ends the program with exit code 1.
  void ShowException(const wchar_t* text);
  int ExitCode() const { return exitCode_; }
  // Resets the end request (tests that run several loops in one process).
  void ResetForTests();

 private:
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  void TaskbarButtonMade();
  static constexpr int kMaxForms = 4;
  HWND handle_;
  TForm* forms_[kMaxForms];
  bool terminated_;
  int exitCode_;
  const wchar_t* title_;
  UINT taskbarMade_;  // the registered message
  ITaskbarList3* taskbar_;
};

// DLLs come from the system folder only (Windows 7 with KB2533623 and later; without the call
// the program carries on as before). Initialize calls it; a program calls it first thing.
void RestrictDllSearch();

// One object for the whole program; all its fields start at zero.
extern TApplication Application;

// The window a box should belong to: the active form, else the main form when it is shown.
HWND BoxOwner();

// ole32.dll, with COM started on the calling thread (apartment-threaded, as a window's thread
// wants it); nullptr when either fails. Loaded only where a feature needs COM.
HMODULE StartCom();

// Keeps the window from being marked "Not Responding" while the thread is busy: lets Windows
// see that the queue is looked at (and answers messages sent by other programs) without
// removing or dispatching anything.
void PeekQueue();
