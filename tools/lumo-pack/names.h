// Entry names the extractor can honour on Windows, deep folders, and names made safe to print.
#pragma once

#include <string>
#include <vector>

namespace lumo::pack {

// Why Windows cannot create a file of this name part (archive bytes), or would create it under
// another name; empty when it can. Reserved device names count with any extension.
std::string WindowsNameProblem(const std::string& namePart);

// The name part of a stored path: after its last '\', '/' or ':' (what the extractor creates).
std::string NamePartOf(const std::string& storedPath);

// A stored path that fits the entry's field: as given when it fits, else its last folders that
// fit with the whole name part. Empty when the name part alone does not fit.
std::string FitStoredPath(const std::string& storedPath, size_t capacity);

// Groups of entries whose name parts the extractor would put in one file (Windows ignores case):
// each group lists the indexes of stored paths, in order.
std::vector<std::vector<size_t>> SameNameParts(const std::vector<std::string>& storedPaths);

// text with control characters (C0, DEL, and C1 in UTF-8) shown as \xNN or \u00NN, so that no
// name from an archive can move the cursor or change the terminal.
std::string Printable(const std::string& text);

}  // namespace lumo::pack
