// The keyed scrambling of the settings trailer's text fields. Both directions are exact inverses;
// the state is fed with the scrambled byte in both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/short_text.h"

namespace lumo {

// One key text per field; they must match what lumo-pack writes.
inline constexpr char kKeyTitle[] = "CAPTION";
inline constexpr char kKeyDestFolder[] = "ROUTE";
inline constexpr char kKeyDescription[] = "TEXT4";
inline constexpr char kKeyAboutText[] = "PREFACE3";
inline constexpr char kKeyRunCommand[] = "LAUNCH";
inline constexpr char kKeyWebAddress[] = "SITES8";
inline constexpr char kKeyPassword[] = "SECRET7";

inline constexpr uint16_t kScrambleMultiplier = 52845;  // 0xCE6D
inline constexpr uint16_t kScrambleAddend = 22719;      // 0x58BF

// CRC-16/XMODEM of the key text (zero-terminated). "123456789" gives 0x31C3.
uint16_t KeySeed(const char* keyText);
uint16_t KeySeed(const uint8_t* key, size_t n);

// scramble = true: plain in, stored out; false: stored in, plain out. out may equal in.
void ScrambleBytes(const uint8_t* in, uint8_t* out, size_t n, uint16_t seed, bool scramble);
ShortText ScrambleField(const ShortText& text, const char* keyText, bool scramble);

}  // namespace lumo
