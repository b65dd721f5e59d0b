// lumo-pack's name checks on any bytes: the name part, the Windows name
// verdict, Windows' upper case, the groups of names one file would take, and the text made safe
// to print, from UTF-8 and from archive bytes of several code pages.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lumo-pack/names.h"
#include "tools/lumo-pack/shown.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

bool EndsWith(const std::string& text, const std::string& tail) {
  return tail.size() <= text.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Windows' upper case: ASCII as everywhere, bytes outside UTF-8 kept, and once is enough.
void CheckUpperCase(const std::string& text) {
  const std::string upper = lumo::pack::WindowsUpperCase(text);
  if (lumo::pack::WindowsUpperCase(upper) != upper) __builtin_trap();
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii && upper != AsciiUpper(text)) __builtin_trap();
  if (upper.size() < text.size() - text.size() / 2) __builtin_trap();
}

void CheckPath(const std::string& path) {
  using namespace lumo::pack;
  std::string part = NamePartOf(path);
  if (!EndsWith(path, part)) __builtin_trap();
  for (char c : part)
    if (IsSeparator(c)) __builtin_trap();
  if (part.size() < path.size() && !IsSeparator(path[path.size() - part.size() - 1]))
    __builtin_trap();

  std::string problem = WindowsNameProblem(part);
  if (problem.empty()) {
    // A name Windows takes as given: not empty, no control or reserved character, no final
    // dot or space.
    if (part.empty() || part == "." || part == "..") __builtin_trap();
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7f || std::strchr("<>:\"/\\|?*", c)) __builtin_trap();
    if (part.back() == '.' || part.back() == ' ') __builtin_trap();
  }
}

// Whether text is UTF-8 (as iconv reads it) without control characters.
bool IsPlainText(const std::string& text) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  std::string in = text;
  std::vector<char> out(text.size() * 4 + 4);
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size(), room = out.size();
  const bool utf8 = iconv(cd, &from, &left, &to, &room) != static_cast<size_t>(-1);
  iconv_close(cd);
  for (const char* c = out.data(); utf8 && c < to; c += 4) {
    uint32_t u;
    std::memcpy(&u, c, 4);
    if (u < 0x20 || (u >= 0x7f && u < 0xa0)) return false;
  }
  return utf8;
}

void CheckPrintable(const std::string& text) {
  using namespace lumo::pack;
  const std::string shown = Printable(text);
  if (!IsPlainText(shown)) __builtin_trap();
  // Text without anything to escape is shown as it is.
  if (IsPlainText(text) && shown != text) __builtin_trap();
  // Archive texts of a code page: never anything but plain text, whatever the bytes.
  const std::string bytes = text.substr(0, 255);  // a text field holds at most 255 bytes
  for (Codepage cp : {Codepage::Raw, Codepage::Cp1252, Codepage::Cp932, Codepage::Cp1253})
    if (!IsPlainText(PrintableArchiveText(bytes, cp))) __builtin_trap();
}

void CheckGroups(const std::vector<std::string>& paths) {
  auto groups = lumo::pack::SameNameParts(paths);
  std::vector<std::string> keys;
  for (const std::string& p : paths)
    keys.push_back(lumo::pack::WindowsUpperCase(lumo::pack::NamePartOf(p)));
  std::vector<bool> seen(paths.size());
  for (const auto& group : groups) {
    if (group.size() < 2) __builtin_trap();
    for (size_t k = 0; k < group.size(); ++k) {
      if (group[k] >= paths.size() || (k > 0 && group[k] <= group[k - 1])) __builtin_trap();
      if (keys[group[k]] != keys[group[0]]) __builtin_trap();
      if (seen[group[k]]) __builtin_trap();
      seen[group[k]] = true;
    }
  }
  // Every pair of one name is in a group.
  for (size_t i = 0; i < paths.size(); ++i)
    for (size_t j = i + 1; j < paths.size(); ++j)
      if (keys[i] == keys[j] && !(seen[i] && seen[j])) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CheckPrintable(text);
  CheckUpperCase(text);
  // The text is also a list of paths, one per line.
  std::vector<std::string> paths;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    paths.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos || paths.size() >= 64) break;
    start = end + 1;
  }
  for (const std::string& p : paths) CheckPath(p);
  CheckGroups(paths);
  return 0;
}
