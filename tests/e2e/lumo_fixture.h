// What every test of the real lumo.exe shares: build an archive into the test's own folder,
// start it, find its main window and controls, watch a run, expect boxes and the end.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "support.h"
#include "ui/control_ids.h"

namespace lumo::e2e {

inline constexpr wchar_t kStatusStart[] = L"Archive validation....";

struct RunSeen {
  std::vector<std::wstring> status;  // distinct captions of the status line, in order
  std::vector<int> progress;         // distinct progress positions, in order
};

class LumoTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Builds the archive in dir and starts it with the given working folder (default dir).
  void Start(const ArchiveSpec& spec, const std::wstring& cwd = L"");
  void StartProgram(const std::wstring& program, const std::wstring& cwd, const wchar_t* caption);

  HWND Button(const wchar_t* text) const;
  HWND Rep() const { return rep; }
  // Idle-view button press; fails the test when the button is missing.
  void Press(const wchar_t* text);
  // Watches the working view until the program ends or shows a box.
  RunSeen Watch();
  // Waits for a box with this caption and text and returns it.
  Dialog ExpectBox(const wchar_t* caption, const wchar_t* text);
  // Presses a button of the box and waits for the box to go.
  void Answer(const Dialog& box, const wchar_t* button);
  void ExpectEnd(DWORD code = 0);
  // Lamps: mean colour of a lamp's client rectangle (lamps lie on the working panel).
  COLORREF Lamp(int which) const;
  void ExpectFile(const std::wstring& path, const std::string& data);
  std::string Why() const { return p ? Describe(p->id()) : "no process"; }

  std::wstring dir;
  BuiltArchive archive;
  std::optional<Process> p;
  HWND main = nullptr;
  HWND rep = nullptr, status = nullptr, bar = nullptr, cexec = nullptr;
};

// A yellow or green lamp, lit (bright) or not; the unlit picture is dark.
bool LitYellow(COLORREF c);
bool LitGreen(COLORREF c);
std::string Hex(COLORREF c);

// Plain spec with three files: an empty one, one of 10,000 bytes, one of 200 KB that
// compresses poorly; stored under folders that extraction drops.
ArchiveSpec ThreeFiles();

// Registry helpers for associations and the browser (values of HKEY_CLASSES_ROOT keys).
bool SetClassesValue(const std::wstring& key, const std::wstring& value);
std::optional<std::wstring> GetClassesValue(const std::wstring& key);
bool DeleteClassesKey(const std::wstring& key);
// Copies the recorder to path (its log is the same path with ".log").
std::wstring CopyRecorder(const std::wstring& path);
// Waits for the recorder's log at logPath and returns it.
std::optional<std::string> WaitLog(const std::wstring& logPath);

// Saves the prefix's http and https open commands before a test and restores them after it.
class BrowserTest : public LumoTest {
 protected:
  void SetUp() override {
    LumoTest::SetUp();
    for (auto* k : kKeys) saved.push_back(GetClassesValue(k));
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kKeys); ++i) {
      if (saved[i])
        SetClassesValue(kKeys[i], *saved[i]);
      else
        DeleteClassesKey(kKeys[i]);
    }
  }
  static constexpr const wchar_t* kKeys[] = {L"http\\shell\\open\\command",
                                             L"https\\shell\\open\\command"};
  std::vector<std::optional<std::wstring>> saved;
};

}  // namespace lumo::e2e
