// Entry names the extractor can honour on Windows, deep folders, and names made safe to print.
#pragma once

#include <string>
#include <vector>

namespace lumo::pack {

// Why Windows cannot create a file of this name part (UTF-8), or would create it under another
// name; empty when it can. Reserved device names count with any extension.
std::string WindowsNameProblem(const std::string& namePart);

// The name part of a path decoded to UTF-8: after its last '\', '/' or ':' (what the extractor
// creates).
std::string NamePartOf(const std::string& path);

// utf8 with every character upper-cased as Windows does when it compares file names (its table
// of the Basic Multilingual Plane; other characters and bytes that are not UTF-8 stay as they
// are). Two names are one file on Windows when their upper-case forms are equal.
std::string WindowsUpperCase(const std::string& utf8);

// Groups of entries whose name parts the extractor would put in one file (Windows ignores case):
// each group lists the indexes of the paths (UTF-8), in order.
std::vector<std::vector<size_t>> SameNameParts(const std::vector<std::string>& paths);

// text with control characters (C0, DEL, and C1 in UTF-8) shown as \xNN or \u00NN, so that no
// name from an archive can move the cursor or change the terminal; on Linux also every byte
// that is not part of valid UTF-8 (\xNN).
std::string Printable(const std::string& text);

}  // namespace lumo::pack
