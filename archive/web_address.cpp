#include "archive/web_address.h"

namespace lumo {

namespace {

bool StartsWith(const uint8_t* text, size_t n, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= n || (text[i] | 0x20) != static_cast<uint8_t>(prefix[i])) return false;
  return true;
}

// A host name first (letters, digits, '-', '.' or non-ASCII, with a dot, not starting with a
// dot), then an optional port of digits, then anything from '/', '?' or '#' on. "C:x" or
// "file:x" has no dot before its colon, or letters after it: never a host name.
bool HostNameFirst(const uint8_t* text, size_t n) {
  size_t i = 0;
  bool dot = false;
  for (; i < n && text[i] != '/' && text[i] != '?' && text[i] != '#' && text[i] != ':'; ++i) {
    uint8_t c = text[i] | 0x20;
    if (text[i] == '.') {
      if (i == 0 || text[i - 1] == '.') return false;
      dot = true;
    } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c >= 0x80)) {
      return false;
    }
  }
  if (!dot || text[i - 1] == '.') return false;
  if (i < n && text[i] == ':') {
    size_t digits = 0;
    while (++i < n && text[i] >= '0' && text[i] <= '9') ++digits;
    if (digits == 0 || (i < n && text[i] != '/' && text[i] != '?' && text[i] != '#')) return false;
  }
  return true;
}

}  // namespace

bool IsHostNameAddress(const uint8_t* text, size_t n) {
  // Only "www." names: "notepad.exe" or "setup.com" look like host names too.
  if (!StartsWith(text, n, "www.")) return false;
  for (size_t i = 0; i < n; ++i)
    if (text[i] <= ' ' || text[i] == '"' || text[i] == '\\' || text[i] == 0x7F) return false;
  return HostNameFirst(text, n);
}

WebAddressKind ClassifyWebAddress(const uint8_t* text, size_t n) {
  static const char* const kSchemes[] = {"http://", "https://", "ftp://", "mailto:"};
  for (const char* scheme : kSchemes) {
    size_t len = 0;
    while (scheme[len]) ++len;
    if (!StartsWith(text, n, scheme)) continue;
    for (size_t i = len; i < n; ++i)
      if (text[i] <= ' ' || text[i] == '"' || text[i] == '\\' || text[i] == 0x7F)
        return WebAddressKind::Other;
    return n > len ? WebAddressKind::Address : WebAddressKind::Other;
  }
  return IsHostNameAddress(text, n) ? WebAddressKind::HostName : WebAddressKind::Other;
}

}  // namespace lumo
