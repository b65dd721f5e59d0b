// Adler-32 (RFC 1950), the checksum zlib's streams end with, in a few dozen bytes of code:
// zlib's own unrolled version costs the shipped program 1.5 KB. lumo.exe links it in place of
// zlib's (ui/lumo.cpp); tests compare it with zlib's.
#pragma once

#include <cstddef>

namespace lumo {

inline unsigned long Adler32Small(unsigned long adler, const unsigned char* buf, size_t len) {
  constexpr unsigned long kBase = 65521;  // the largest prime below 65536
  constexpr size_t kMax = 5552;           // bytes before b can pass 32 bits
  unsigned long a = adler & 0xFFFF, b = (adler >> 16) & 0xFFFF;
  if (!buf) return 1;
  while (len > 0) {
    size_t n = len < kMax ? len : kMax;
    len -= n;
    for (; n >= 4; n -= 4, buf += 4) {
      a += buf[0], b += a;
      a += buf[1], b += a;
      a += buf[2], b += a;
      a += buf[3], b += a;
    }
    while (n--) a += *buf++, b += a;
    a %= kBase;
    b %= kBase;
  }
  return (b << 16) | a;
}

}  // namespace lumo
