// Test-side helpers shared by the end-to-end test programs: a fresh folder per test case,
// file access, screenshots.
#pragma once

#include <optional>
#include <string>

#include "driver.h"

namespace lumo::e2e {

// A fresh, empty folder for the running test case (under the build tree, so that it can be
// looked at after a failure): <work>/<Suite>.<Test>[/sub].
std::wstring TestFolder(const std::wstring& sub = L"");
// A program built next to the running test program (the fixture, the recorder).
std::wstring BuiltProgram(const wchar_t* name);

bool WriteBytes(const std::wstring& path, const std::string& bytes);
std::optional<std::string> ReadBytes(const std::wstring& path);
bool IsFile(const std::wstring& path);
bool IsFolder(const std::wstring& path);
// Names of the entries of a folder, sorted.
std::string Listing(const std::wstring& folder);

// Whether a process of that file name (no folder, e.g. "browser.exe") is running.
bool ProgramRunning(const std::wstring& exeName);

// Saves a screenshot of the whole (virtual) screen as <artifacts>/<name>.png. Best effort: a
// missing display or ImageMagick only leaves a note on stderr.
void Shot(const std::string& name);

}  // namespace lumo::e2e
