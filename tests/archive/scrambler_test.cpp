/*
 * Pins the key seeds and the exact scrambled bytes for a few texts. It also checks, for every key
 * and every length up to 255, that `ScrambleField` with `true` scrambles, and that `false` on its
 * output restores the plain bytes at the same length. A third check is that a scrambled byte never
 * depends on the plain bytes after it.
 */
#include "archive/scrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lumo {
namespace {

// Fixed expected seeds for each key constant; the failure message names the key that changed.
TEST(KeySeed, PinnedValues) {
  struct Case {
    const char* key;
    uint16_t seed;
  } cases[] = {
      {"123456789", 0x31C3},     {"", 0},
      {kKeyTitle, 0xB7E2},       {kKeyDestFolder, 0x84E7},
      {kKeyDescription, 0x0D2E}, {kKeyAboutText, 0x1C30},
      {kKeyRunCommand, 0x844B},  {kKeyWebAddress, 0xA240},
      {kKeyPassword, 0x0E7F},
  };
  for (const Case& c : cases) EXPECT_EQ(KeySeed(c.key), c.seed) << "key " << c.key;
}

TEST(ScrambleField, PinnedVectors) {
  struct Case {
    const char* plain;
    const char* key;
    std::vector<uint8_t> stored;
  } cases[] = {
      {"Lumo Archive",
       kKeyTitle,
       {0xfb, 0x91, 0xe9, 0x98, 0x29, 0xb5, 0x28, 0x33, 0x0b, 0x0c, 0x03, 0x89}},
      {"open sesame",
       kKeyPassword,
       {0x61, 0x9e, 0x70, 0xaf, 0xc2, 0xbf, 0x97, 0xf5, 0x89, 0xef, 0x86}},
      {"TEMP", kKeyDestFolder, {0xd0, 0xcc, 0x0d, 0x46}},
  };
  for (const Case& c : cases) {
    ShortText plain(c.plain, std::strlen(c.plain));
    ShortText stored = ScrambleField(plain, c.key, true);
    EXPECT_EQ(std::vector<uint8_t>(stored.data(), stored.data() + stored.size()), c.stored)
        << c.plain;
    // The reverse direction starts from the expected bytes, not from `stored`, so it is pinned on
    // its own even if the forward output is wrong.
    ShortText back = ScrambleField(ShortText(c.stored.data(), c.stored.size()), c.key, false);
    EXPECT_TRUE(back.Equals(plain)) << c.plain;
  }
}

// Every length 0..255 with every key, texts holding 0 and 255: the directions are inverses,
// lengths are kept, and a shared prefix scrambles to a shared prefix.
TEST(ScrambleField, RoundTripAllLengths) {
  const char* keys[] = {kKeyTitle,      kKeyDestFolder, kKeyDescription, kKeyAboutText,
                        kKeyRunCommand, kKeyWebAddress, kKeyPassword};
  for (const char* key : keys) {
    for (size_t n = 0; n <= 255; ++n) {
      uint8_t text[255];
      // Index 0, 3, 6… holds 0 and the rest hold 255 - i: for i = 0..5 that is 0, 254, 253, 0,
      // 251, 250. The 255-byte buffer covers the longest length.
      for (size_t i = 0; i < n; ++i) text[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 255 - i);
      ShortText plain(text, n);
      ShortText stored = ScrambleField(plain, key, true);
      ASSERT_EQ(stored.size(), n);
      ShortText back = ScrambleField(stored, key, false);
      ASSERT_TRUE(back.Equals(plain)) << key << " length " << n;
      if (n > 0) {
        text[n - 1] ^= 0x5A;  // differs in the last byte only
        ShortText other = ScrambleField(ShortText(text, n), key, true);
        // Equal first n - 1 bytes mean a change in the last plain byte leaves every earlier stored
        // byte alone; ASSERT stops the whole test at the first failing key and length.
        ASSERT_EQ(std::memcmp(other.data(), stored.data(), n - 1), 0) << key << " " << n;
        ASSERT_NE(other[n - 1], stored[n - 1]);
      }
    }
  }
}

}  // namespace
}  // namespace lumo
