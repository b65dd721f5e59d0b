// Builds self-extracting archives for the end-to-end tests: the built lumo.exe as stub, written
// through the archive writer. Tests also need to know where each stream lies, to damage one on
// purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo::e2e {

struct ArchiveFile {
  std::string storedPath;  // as the builder took it; only its name part is extracted
  std::string data;
};

struct ArchiveSpec {
  std::vector<ArchiveFile> files;
  std::string title, destFolder, description, aboutText, webAddress;  // plain texts
  std::optional<std::string> runCommand;                              // nullopt: none
  std::optional<std::string> password;                                // nullopt: none
  bool overwrite = true;
  bool showOptions = true;
  bool sideFile = false;  // body in "setup.1" beside the program, no marker in the trailer
};

struct BuiltArchive {
  std::wstring program;  // the archive program
  std::wstring body;     // the file holding the body: the program or setup.1
  struct Range {
    int64_t first, last;  // absolute offsets of a stream in the body's file, inclusive
  };
  std::vector<Range> streams;
};

// Writes the archive into folder as programName. Fails the current test when it cannot.
BuiltArchive BuildArchive(const ArchiveSpec& spec, const std::wstring& folder,
                          const std::wstring& programName = L"setup.exe");

// Text of n bytes that compresses poorly and differs from one seed to the next.
std::string Noise(size_t n, uint32_t seed);

}  // namespace lumo::e2e
