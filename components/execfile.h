// TExecFile: starts a program (or a document through its associated program), optionally
// waiting for it. Failures are reported through OnFail, never raised.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "toolkit/component.h"

// A short string of capacity 255 in the system's ANSI code page: the platform's short text.
using InString = lumo::ShortText;

enum TPriorityClass : uint8_t { pcNormal, pcIdle, pcHigh, pcRealTime };
enum TWaitStyle : uint8_t { wRegular, wSuspend };
enum TWindowStyle : uint8_t {
  wsNorm,
  wsMinimize,
  wsMaximize,
  wsHide,
  wsMinNoActivate,
  wsShowNoActivate
};

class TExecFile : public TComponent {
 public:
  explicit TExecFile(TComponent* owner) : TComponent(owner) {}

  // Starts CommandLine + " " + Parameters; with Associate, falls back to the program that
  // the document's type is associated with. True once started (and, with Wait, ended).
  // Only the file the command names is ever started, named to Windows apart from the command
  // line: the quoted part, the whole text (a name without extension also as name.exe), or the
  // longest leading part ending at a space that names an existing file. When none names a file
  // nothing starts (ERROR_FILE_NOT_FOUND): Windows itself would try prefixes with ".exe" added,
  // and "C:\Temp\lumo e2e\" would start C:\Temp\lumo.exe.
  bool Execute();
  // The same with a wide command text in place of CommandLine (cut to 255 characters), for
  // paths the ANSI code page cannot spell. The first `keep` characters (a folder) are never
  // cut off as a program of their own.
  bool Execute(const wchar_t* commandLine, size_t keep);
  // Starts exactly the file at `program` (a full path: nothing is searched for), in `folder`,
  // with the command line `shown` (the program as the caller names it) and `args` (empty, or a
  // space and the arguments), cut to 255 characters after the name; a document with the program
  // associated with its type, when Associate. The name is quoted when it holds a space. A batch
  // file's line is read by cmd.exe: there the full path stands, always quoted, and a '%'
  // anywhere refuses the start (cmd.exe would expand it even inside quotes).
  bool ExecuteFile(const wchar_t* program, const wchar_t* shown, const wchar_t* args,
                   const wchar_t* folder);
  // Reports a failure with this system error code through OnFail, as a failed start does.
  bool Fail(DWORD code);

  bool Associate() const { return associate_; }
  void SetAssociate(bool v) { associate_ = v; }
  const InString& CommandLine() const { return commandLine_; }
  void SetCommandLine(const InString& v) { commandLine_ = v; }
  const InString& Parameters() const { return parameters_; }
  void SetParameters(const InString& v) { parameters_ = v; }
  TPriorityClass Priority() const { return priority_; }
  void SetPriority(TPriorityClass v) { priority_ = v; }
  bool Wait() const { return wait_; }
  void SetWait(bool v) { wait_ = v; }
  TWaitStyle WaitStyle() const { return waitStyle_; }
  void SetWaitStyle(TWaitStyle v) { waitStyle_ = v; }
  TWindowStyle WindowStyle() const { return windowStyle_; }
  void SetWindowStyle(TWindowStyle v) { windowStyle_ = v; }
  TNotifyEvent OnFail;

  // The last failure's system error code; kept until the next failure.
  DWORD ErrorCode() const { return errorCode_; }
  // True while Execute waits for the started program.
  bool Waiting() const { return waiting_; }
  // The program found by the last successful association lookup.
  const wchar_t* AssociatedProgram() const { return associated_; }
  DWORD CreationFlags() const { return creationFlags_; }
  const STARTUPINFOW& StartupInfo() const { return startupInfo_; }
  // Of the last start. The handles are closed once Execute no longer needs them, so only
  // the ids are left here afterwards.
  const PROCESS_INFORMATION& ProcessInfo() const { return processInfo_; }
  // The started program's exit code, after a start with Wait.
  DWORD ExitCode() const { return exitCode_; }
  // The full command line of the last start attempt.
  const wchar_t* LastCommandLine() const { return lastCommand_; }

 private:
  // Starts the file at `program` (a full path; null: as the system finds it) with the command
  // line lastCommand_; `params` is what follows the program there, for the elevation road.
  bool Start(const wchar_t* program, const wchar_t* params);
  bool StartAssociated(const wchar_t* document, const wchar_t* rest);
  void Begin();
  bool Started();
  void WaitRegular(HANDLE process);
  const wchar_t* folder_ = nullptr;  // the started program's current folder (null: ours)

  bool finished_ = false;
  bool associate_ = false;
  TPriorityClass priority_ = pcNormal;
  DWORD creationFlags_ = 0;
  DWORD errorCode_ = 0;
  DWORD exitCode_ = 0;
  bool waiting_ = false;
  bool wait_ = false;
  TWaitStyle waitStyle_ = wRegular;
  InString commandLine_;
  InString parameters_;
  wchar_t associated_[MAX_PATH + 1] = {};
  TWindowStyle windowStyle_ = wsNorm;
  STARTUPINFOW startupInfo_ = {};
  PROCESS_INFORMATION processInfo_ = {};
  wchar_t lastCommand_[2 * 256 + 8] = {};
};

namespace execfile_detail {
// The process-creation call, replaceable by tests (to see the elevation road taken).
using CreateProcessFn = BOOL(WINAPI*)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                                      BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                      LPPROCESS_INFORMATION);
extern CreateProcessFn createProcess;
// The shell start used when a program needs elevation; replaceable by tests.
using ShellStartFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
extern ShellStartFn shellStart;
}  // namespace execfile_detail
