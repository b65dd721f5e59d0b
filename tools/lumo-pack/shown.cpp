#include "tools/lumo-pack/shown.h"

#include <algorithm>
#include <cstdio>

namespace lumo::pack {

namespace {

// The length of the well-formed UTF-8 character at s[i] (1 to 4 bytes), or 0 when none starts
// there.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (b(0) < 0x80) return 1;
  size_t n = b(0) >= 0xC2 && b(0) < 0xE0   ? 2
             : b(0) >= 0xE0 && b(0) < 0xF0 ? 3
             : b(0) >= 0xF0 && b(0) < 0xF5 ? 4
                                           : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((b(0) == 0xE0 && b(1) < 0xA0) || (b(0) == 0xED && b(1) >= 0xA0) ||
      (b(0) == 0xF0 && b(1) < 0x90) || (b(0) == 0xF4 && b(1) >= 0x90))
    return 0;
  return n;
}

// A control character (value below 0x80, or C1 when c1) or a byte that is no text.
void AppendEscape(unsigned value, bool c1, Escape how, std::string& out) {
  char code[8];
  std::snprintf(code, sizeof code, how == Escape::Json || c1 ? "\\u%04x" : "\\x%02x", value);
  out += code;
}

}  // namespace

std::string Escaped(const std::string& utf8, Escape how) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const size_t n = Utf8Length(utf8, i);
    const unsigned char next = n == 2 ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    const bool c1 = c == 0xC2 && next >= 0x80 && next < 0xA0;
    if (n == 0 || c < 0x20 || c == 0x7f || c1) {
      AppendEscape(c1 ? next : c, c1, how, out);
      i += c1 ? 2 : 1;
      continue;
    }
    if (how == Escape::Json && (c == '"' || c == '\\')) out += '\\';
    out.append(utf8, i, n);
    i += n;
  }
  return out;
}

std::string EscapedArchiveText(const std::string& bytes, Codepage cp, Escape how) {
  if (cp == Codepage::Raw) return Escaped(bytes, how);
  std::string utf8;
  if (DecodeToUtf8(bytes, cp, utf8)) return Escaped(utf8, how);
  // Character by character (two bytes for a double-byte one, else one): what decodes is kept,
  // and each byte that does not is escaped alone, so that no two such bytes pass as one.
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = std::min<size_t>(2, bytes.size() - i);
    while (n > 0 && !DecodeToUtf8(bytes.substr(i, n), cp, utf8)) --n;
    if (n == 0) {
      AppendEscape(static_cast<unsigned char>(bytes[i++]), false, how, out);
      continue;
    }
    out += Escaped(utf8, how);
    i += n;
  }
  return out;
}

std::string Printable(const std::string& utf8) {
  return Utf8ToTerminal(Escaped(utf8, Escape::Terminal));
}

std::string PrintableArchiveText(const std::string& bytes, Codepage cp) {
  return Utf8ToTerminal(EscapedArchiveText(bytes, cp, Escape::Terminal));
}

}  // namespace lumo::pack
