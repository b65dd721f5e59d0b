#include "archive/web_address.h"

namespace lumo {

namespace {

bool StartsWith(const uint8_t* text, size_t n, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= n || (text[i] | 0x20) != static_cast<uint8_t>(prefix[i])) return false;
  return true;
}

bool LabelByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c >= 0x80;
}

// A host name with at least one dot and an optional port, up to the first '/', '?' or '#'.
bool HostNameFirst(const uint8_t* text, size_t n) {
  size_t end = 0;
  while (end < n && text[end] != '/' && text[end] != '?' && text[end] != '#') ++end;
  size_t host = end;
  for (size_t i = 0; i < end; ++i)
    if (text[i] == ':') {
      host = i;
      if (i + 1 == end) return false;
      for (size_t k = i + 1; k < end; ++k)
        if (text[k] < '0' || text[k] > '9') return false;  // "C:x", "file:x": not a port
      break;
    }
  int dots = 0;
  size_t label = 0;
  for (size_t i = 0; i <= host; ++i) {
    if (i == host || text[i] == '.') {
      if (label == 0 || text[i - label] == '-' || text[i - 1] == '-') return false;
      if (i < host) ++dots;
      label = 0;
    } else if (LabelByte(text[i])) {
      ++label;
    } else {
      return false;
    }
  }
  return dots > 0;
}

}  // namespace

WebAddressKind ClassifyWebAddress(const uint8_t* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] <= ' ' || text[i] == '"' || text[i] == '\\' || text[i] == 0x7F)
      return WebAddressKind::Other;
  static const char* const kSchemes[] = {"http://", "https://", "ftp://", "mailto:"};
  for (const char* scheme : kSchemes) {
    size_t len = 0;
    while (scheme[len]) ++len;
    if (StartsWith(text, n, scheme)) return n > len ? WebAddressKind::Address : WebAddressKind::Other;
  }
  return HostNameFirst(text, n) ? WebAddressKind::HostName : WebAddressKind::Other;
}

}  // namespace lumo
