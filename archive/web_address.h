// What the WEB button does with the archive's web address (archive bytes, ASCII rules).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

enum class WebAddressKind {
  Address,   // http://, https://, ftp:// or mailto: with something after it
  HostName,  // no scheme, a host name starting with "www." ("www.example.org/path"): http://
  Other,     // anything else (a program path, file:, a bare word): never opened
};

// Spaces, control characters, quotes and backslashes make any text Other.
WebAddressKind ClassifyWebAddress(const uint8_t* text, size_t n);
// Whether a text without web scheme is a HostName (the part of ClassifyWebAddress that the
// window needs: its web opener knows the schemes itself).
bool IsHostNameAddress(const uint8_t* text, size_t n);

}  // namespace lumo
