/*
 * Checks entry names against the Windows naming rules and finds paths whose last name parts
 * compare equal under Windows-style upper-casing; it also makes raw names printable. Case folding
 * decodes UTF-8 one BMP code point at a time, looks each up in a table sorted by lower case, and
 * re-encodes it; bytes outside such sequences are compared unchanged. SameNameParts groups paths
 * by that folded key. Printable escapes control bytes, C1 controls and, off Windows, bytes that
 * are not valid UTF-8.
 */
#include "tools/lumo-pack/names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

namespace lumo::pack {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

struct CasePair {
  uint16_t lower, upper;
};
const CasePair kUpperCase[] = {
#include "upcase_table.inc"
};

uint32_t UpperOf(uint32_t c) {
  auto end = std::end(kUpperCase);
  // The binary search relies on kUpperCase being sorted by lower. A code point not in the table
  // maps to itself.
  auto at = std::lower_bound(std::begin(kUpperCase), end, c,
                             [](const CasePair& p, uint32_t v) { return p.lower < v; });
  return at != end && at->lower == c ? at->upper : c;
}

// The code point of the UTF-8 sequence at s[i] (1 to 3 bytes, the BMP without surrogates) and
// its length; 0 when the bytes there are not such a sequence.
size_t DecodeBmp(const std::string& s, size_t i, uint32_t& c) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // tail checks bounds before reading. at(0) is always in range because callers pass i < s.size().
  const auto tail = [&](size_t k) { return i + k < s.size() && (at(k) & 0xC0) == 0x80; };
  if (at(0) < 0x80) return c = at(0), 1;
  // A lead byte of at least 0xC2 rules out overlong two-byte forms, e.g. C3 A9 decodes to 0xE9.
  if (at(0) >= 0xC2 && at(0) < 0xE0 && tail(1)) return c = (at(0) & 0x1Fu) << 6 | (at(1) & 0x3F), 2;
  // Lead bytes of 0xF0 and above return 0, so characters beyond the BMP are copied byte by byte
  // and never folded.
  if (at(0) < 0xE0 || at(0) >= 0xF0 || !tail(1) || !tail(2)) return 0;
  c = (at(0) & 0x0Fu) << 12 | (at(1) & 0x3Fu) << 6 | (at(2) & 0x3F);
  // Overlong three-byte forms (below 0x800) and UTF-16 surrogates are not accepted as characters.
  return c < 0x800 || (c >= 0xD800 && c < 0xE000) ? 0 : 3;
}

// Handles code points up to 0xFFFF only. That suffices because UpperOf returns either its input or
// a 16-bit table value.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ':' counts as a separator too, so NamePartOf("C:setup.exe") gives "setup.exe".
bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 (also with the superscript digits Windows treats alike).
bool IsDeviceName(const std::string& namePart) {
  // Only the part before the first dot counts, upper-cased, with trailing spaces dropped: "con
  // .txt" becomes "CON" and is a device.
  std::string base = UpperAscii(namePart.substr(0, namePart.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : kDevices)
    if (base == d) return true;
  // COM and LPT count only with exactly one listed digit after them: "COM10" leaves "10", which
  // matches none.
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

// Returns the first problem found, or an empty string when Windows accepts the name.
std::string WindowsNameProblem(const std::string& namePart) {
  if (namePart.empty()) return "the name is empty";
  if (namePart == "." || namePart == "..") return "the name is a folder reference";
  for (unsigned char c : namePart) {
    if (c < 0x20 || c == 0x7f) return "the name holds a control character";
    // A zero byte was already caught as a control character, so strchr never matches the string's
    // own terminator.
    if (std::strchr("<>:\"/\\|?*", c))
      return std::string("the name holds '") + static_cast<char>(c) + "'";
  }
  // Checked after the character loop, so a name holding both a bad character and a trailing dot
  // reports the character.
  if (namePart.back() == '.' || namePart.back() == ' ')
    return "the name ends with a dot or a space, which Windows drops";
  if (IsDeviceName(namePart)) return "the name is a reserved device name on Windows";
  return {};
}

std::string WindowsUpperCase(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c;
    const size_t n = DecodeBmp(utf8, i, c);
    if (n == 0) {
      out += utf8[i++];  // not UTF-8 of the BMP: compared as it is
      continue;
    }
    AppendUtf8(UpperOf(c), out);
    i += n;
  }
  return out;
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
    // Only the last name part is compared, so "a/Readme" and "b/README" form one group [0, 1].
    std::string key = WindowsUpperCase(NamePartOf(paths[i]));
    auto& group = byName[key];
    if (group.empty()) order.push_back(key);
    group.push_back(i);
  }
  std::vector<std::vector<size_t>> groups;
  // Groups follow the order in which each key first appears, and indices within a group ascend.
  // Keys met only once are dropped.
  for (const std::string& key : order)
    if (byName[key].size() > 1) groups.push_back(byName[key]);
  return groups;
}

#ifndef _WIN32
// The length of the valid UTF-8 sequence at s[i] that starts with a byte of 0x80 or more, or 0.
static size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte fixes the length. 0xC0, 0xC1 and bytes above 0xF4 can never start a valid
  // sequence.
  const size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  uint32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3F);
  }
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast rejects overlong forms. The range check rejects, e.g., F4 90 80 80, which decodes to
  // 0x110000.
  return cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : len;
}
#endif

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char code[8];
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // next is 0 at the last byte, so the C1 branch cannot match there.
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
#ifdef _WIN32
    const size_t len = 1;  // the console's code page: every byte is text
#else
    const size_t len = c < 0x80 ? 1 : Utf8Length(text, i);
#endif
    if (c < 0x20 || c == 0x7f || len == 0) {
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(code, sizeof code, "\\u%04x", next);
      out += code;
      ++i;
    } else {
      out.append(text, i, len);
      // Skips the rest of a multi-byte sequence that was copied whole.
      i += len - 1;
    }
  }
  return out;
}

}  // namespace lumo::pack
