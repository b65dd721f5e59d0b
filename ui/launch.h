// The archive program's command line (for scripts and deployment tools), the exit codes it
// reports, the silent run and the run's log. Started without arguments, none of this changes
// what the program does.
#pragma once

#include "archive/extraction.h"
#include "archive/layout2.h"
#include "archive/trailer.h"
#include "platform/platform.h"

class TExecFile;

enum ExitCode : int {
  kExitDone = 0,
  kExitFailed = 1,     // extraction failed (with /WAIT also: the program could not be started)
  kExitPassword = 2,   // wrong or missing password
  kExitCancelled = 3,  // the user cancelled, or the program ended before extracting
  kExitUsage = 4,      // bad command line: nothing extracted
};

struct LaunchOptions {
  bool given;  // any argument at all: the exit code then tells what happened
  bool silent, wait, noRun, help;
  lumo::PathText dest, passwordFile, log;
};
extern LaunchOptions& Launch;
// What the run came to so far; the exit code when Launch.given.
extern int Outcome;

// Where the program takes its settings record and how it runs the extraction: the running
// program's own file and the engine. Tests point them elsewhere.
extern lumo::Status (*ReadTrailer)(lumo::SettingsTrailer& trailer);
extern lumo::Status (*RunExtraction)(const lumo::SettingsTrailer& trailer,
                                     lumo::ExtractionHooks& hooks);
// The layout-2 head of the archive the record names; false for the first layout.
extern bool (*ReadArchiveHead)(const lumo::SettingsTrailer& trailer, lumo::Layout2Head& head);

// Parses a whole command line (program name first, as GetCommandLineW gives it): /S, /WAIT,
// /NORUN, /?, /PASSWORDFILE=file, /LOG=file (a value may be quoted) and /D=folder, which takes
// the rest of the line as it stands, spaces and all. Switch names in any letter case. False
// for anything else.
bool ParseLaunchOptions(const wchar_t* line, LaunchOptions& out);

// The box listing the switches and exit codes.
void ShowUsage();

// The archive's own destination: its folder field, TEMP, COURANT or (empty) the current folder.
// head2: the archive's layout-2 head (its texts are UTF-8), or null for the first layout.
// An archive text's bytes: UTF-8 from a layout-2 head, else the record's field unscrambled
// (kept in plain).
void TextBytes(const lumo::SettingsTrailer& trailer, const lumo::Layout2Head* head2,
               lumo::ArchiveText which, lumo::ShortText& plain, const uint8_t*& bytes, size_t& n);
void DefaultDestination(const lumo::SettingsTrailer& trailer, const lumo::Layout2Head* head2,
                        lumo::PathText& out);
// Creates the destination's last element when it is missing (a failure shows on the first file).
void MakeDestination(const lumo::PathText& folder);

// Whether the archive asks for a password: a gated one, or an encrypted one (head2).
bool AsksPassword(const lumo::SettingsTrailer& trailer, const lumo::Layout2Head* head2);
// Whether the entry is the archive's password. Gated: it matches in the code page the password
// was stored in (a character that page cannot hold never matches). Encrypted: the key derived
// from it (once per run) opens the head, whose run-after command it unseals, and becomes RunKey.
bool PasswordOpens(const lumo::SettingsTrailer& trailer, lumo::Layout2Head* head2,
                   const wchar_t* entry);
// An encrypted archive's key, once a password opened it; null before.
extern lumo::Layout2Key* RunKey;
// Wipes and drops RunKey once the run (and its run-after step) is over.
void ForgetArchiveKey();

// The first line of a UTF-8 file (BOM allowed) into entry (capacity 256). False when it
// cannot be read.
bool ReadPasswordFile(const lumo::PathChar* path, wchar_t* entry);

// The run's log (/LOG=): UTF-8 lines, each written through at once.
bool OpenRunLog(const lumo::PathChar* path);
void LogLine(const char* what, const lumo::PathChar* path = nullptr, const char* cause = nullptr);

// The hooks a run goes through: the given ones, with every file written and any failure logged
// when a log is open.
lumo::ExtractionHooks& LoggedHooks(lumo::ExtractionHooks& hooks);
// Logs a run's failure with the file in progress.
void LogFailure(const lumo::Status& s);

// Starts the archive's run-after command in folder. Returns false when the command could not
// even be prepared (the launcher reports a failed start itself, through its OnFail). With
// Launch.wait, waits and sets Outcome to the program's exit code.
bool StartRunAfter(TExecFile& exec, const lumo::PathText& folder,
                   const lumo::SettingsTrailer& runCopy, const lumo::Layout2Head* head2);

// The whole run without a window or box; returns the exit code.
int RunSilent();
