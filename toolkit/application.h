// The application object: the task-bar window that owns every form, the message loop and the
// end request. It sits above the rest of the toolkit: forms, controls and boxes never reach it
// (a form's progress bar tells the window that owns the form, by message).
#pragma once

#include <windows.h>

class TForm;
class TObject;
struct ITaskbarList3;

class TApplication {
 public:
  // Common controls, and DLLs from the system folder only.
  void Initialize();
  // The task bar shows this title (the main form's caption is its own).
  void SetTitle(const wchar_t* title);
  const wchar_t* Title() const { return title_; }
  // The hidden owner window of every form the program gives it.
  HWND Handle();

  // Makes the form one of the program's: owned by the application's window, which shows the
  // task bar button for it. The first form added is the main form: closing it ends the program.
  // Call before the form's window is made.
  void AddForm(TForm& form);
  TForm* MainForm() const { return main_; }
  // The form of the program whose window this is, or nullptr.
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
  // Resets the end request and forgets the main form (tests that run several loops and make
  // several programs' forms in one process).
  void ResetForTests();

 private:
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  static BOOL CALLBACK HideForm(HWND window, LPARAM application);
  void MainFormClosed(TObject*) { Terminate(); }
  void TaskbarButtonMade();
  HWND handle_;
  TForm* main_;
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

// Keeps the window from being marked "Not Responding" while the thread is busy: lets Windows
// see that the queue is looked at (and answers messages sent by other programs) without
// removing or dispatching anything.
void PeekQueue();
