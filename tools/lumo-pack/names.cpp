#include "tools/lumo-pack/names.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace lumo::pack {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 (also with the superscript digits Windows treats alike).
bool IsDeviceName(const std::string& namePart) {
  std::string base = UpperAscii(namePart.substr(0, namePart.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : kDevices)
    if (base == d) return true;
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0))
    return false;
  const std::string digit = base.substr(3);
  // 1-9 and the superscripts 1, 2, 3 (UTF-8), which Windows treats alike.
  static const char* const kDigits[] = {"1", "2", "3", "4",        "5",        "6",
                                        "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  for (const char* d : kDigits)
    if (digit == d) return true;
  return false;
}

}  // namespace

std::string WindowsNameProblem(const std::string& namePart) {
  if (namePart.empty()) return "the name is empty";
  if (namePart == "." || namePart == "..") return "the name is a folder reference";
  for (unsigned char c : namePart) {
    if (c < 0x20 || c == 0x7f) return "the name holds a control character";
    if (std::strchr("<>:\"/\\|?*", c))
      return std::string("the name holds '") + static_cast<char>(c) + "'";
  }
  if (namePart.back() == '.' || namePart.back() == ' ')
    return "the name ends with a dot or a space, which Windows drops";
  if (IsDeviceName(namePart)) return "the name is a reserved device name on Windows";
  return {};
}

std::string NamePartOf(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  return path.substr(i);
}

std::vector<std::vector<size_t>> SameNameParts(const std::vector<std::string>& paths) {
  std::map<std::string, std::vector<size_t>> byName;
  std::vector<std::string> order;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string key = UpperAscii(NamePartOf(paths[i]));
    auto& group = byName[key];
    if (group.empty()) order.push_back(key);
    group.push_back(i);
  }
  std::vector<std::vector<size_t>> groups;
  for (const std::string& key : order)
    if (byName[key].size() > 1) groups.push_back(byName[key]);
  return groups;
}

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char code[8];
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x20 || c == 0x7f) {
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(code, sizeof code, "\\u%04x", next);
      out += code;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace lumo::pack
