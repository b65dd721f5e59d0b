/*
 * Turns a key text into a 16-bit seed and runs a byte-wise stream cipher keyed by it, over raw
 * bytes or a whole field.
 */
#include "archive/scrambler.h"

#include <string.h>

namespace lumo {

uint16_t KeySeed(const uint8_t* key, size_t n) {
  uint16_t reg = 0;
  for (size_t i = 0; i < n; ++i) {
    // Each key byte enters the high half, then eight shifts; the polynomial 0x1021 is applied when
    // the top bit falls out.
    reg ^= static_cast<uint16_t>(key[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg & 0x8000) ? static_cast<uint16_t>((reg << 1) ^ 0x1021)
                           : static_cast<uint16_t>(reg << 1);
  }
  return reg;
}

uint16_t KeySeed(const char* keyText) {
  return KeySeed(reinterpret_cast<const uint8_t*>(keyText), strlen(keyText));
}

void ScrambleBytes(const uint8_t* in, uint8_t* out, size_t n, uint16_t seed, bool scramble) {
  uint16_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    // Only the state's high byte masks the data, so with seed 0 the first byte passes unchanged.
    uint8_t o = static_cast<uint8_t>(b ^ (state >> 8));
    out[i] = o;
    unsigned feedback = scramble ? o : b;  // always the scrambled byte
    // Both directions feed the same stored byte, so they step the state identically, which makes
    // them inverses.
    state =
        static_cast<uint16_t>((state + feedback) * unsigned{kScrambleMultiplier} + kScrambleAddend);
  }
}

ShortText ScrambleField(const ShortText& text, const char* keyText, bool scramble) {
  ShortText out;
  out.resize(text.size());
  ScrambleBytes(text.data(), out.data(), text.size(), KeySeed(keyText), scramble);
  return out;
}

}  // namespace lumo
