// What create takes in before it plans anything, and what the readers refuse before they parse:
// wildcards as Windows programs expand them, the output kept out of its own input, settings the
// window cannot honour, files that are no archive, and the system's reason for a failure.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/lumo-pack/pack.h"

namespace lumo::pack {

// The system's reason for the last failed call (errno; GetLastError on Windows), as text.
std::string SystemReason();
// Why no file can be read at path: a folder stands there, something else than a file, or the
// system's reason.
std::string WhyNoFile(const PathText& path);

// The file list with wildcards ('*', '?') expanded as Windows programs do themselves: the files
// and folders matching each pattern, in name order. Throws PackError (exit 2) for a pattern
// matching nothing. Elsewhere the shell has expanded them: the list as it is.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& args);

// The output being written (and its "setup.1" with a side file), known by identity, not by
// name: found among the inputs, also under another name or through a link, it is left out.
class OutputFiles {
 public:
  explicit OutputFiles(const CreateOptions& o);
  // Whether the file is the output; a note on notes (when given) says it is left out.
  bool IsOutput(const std::string& given, const PathText& native, std::ostream* notes) const;
  // The files without the output.
  std::vector<std::string> LeftOut(const std::vector<std::string>& files,
                                   std::ostream* notes) const;

 private:
  std::vector<std::pair<uint64_t, uint64_t>> ids_;  // volume, file index
};

// One warning for each setting the window cannot honour as given ("lumo-pack: warning: ...").
void WarnAboutSettings(const CreateOptions& o, std::ostream& err);

// Throws PackError (exit 1) naming what the file at path is when it cannot be an archive or
// its program half (an empty file, text, a program for another system), or with the system's
// reason when it cannot be opened.
void RefuseWhatIsNoArchive(const std::string& path, const PathText& native);
// Throws PackError (exit 1) when a program without the archive marker is no program half
// either: an archive cut short, or a program with no archive.
void RefuseWhatIsNoProgramHalf(const std::string& path, const SettingsTrailer& trailer,
                               const PathText& native);

}  // namespace lumo::pack
