// The program's own stored data is inflated whole from memory: the result must be exact however
// well the data compresses, and damage must give nothing rather than part of the bytes.
#include "archive/inflate_whole.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace lumo {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Deflate(const Bytes& plain) {
  uLongf size = compressBound(plain.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, plain.data(), plain.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

// Null when the stream is refused; else the bytes.
bool Inflate(const Bytes& stored, Bytes& plain) {
  size_t size = 0;
  uint8_t* bytes = InflateWhole(stored.data(), stored.size(), &size);
  if (!bytes) return false;
  plain.assign(bytes, bytes + size);
  std::free(bytes);
  return true;
}

TEST(InflateWhole, RoundTripsWhateverTheRatio) {
  Bytes noise(5000);
  uint32_t x = 1;
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  struct Case {
    const char* label;
    Bytes plain;
  } cases[] = {
      {"empty", {}},
      {"one byte", {42}},
      {"incompressible", noise},
      {"zeros, a thousand times smaller stored", Bytes(1 << 20, 0)},
  };
  for (const auto& c : cases) {
    Bytes plain;
    ASSERT_TRUE(Inflate(Deflate(c.plain), plain)) << c.label;
    EXPECT_EQ(plain, c.plain) << c.label;
  }
}

TEST(InflateWhole, DamageGivesNothing) {
  Bytes good = Deflate(Bytes(3000, 7));
  Bytes badHeader = good;
  badHeader[0] ^= 0xFF;
  Bytes badChecksum = good;
  badChecksum.back() ^= 0xFF;
  struct Case {
    const char* label;
    Bytes stored;
  } cases[] = {
      {"nothing", {}},
      {"header only", Bytes(good.begin(), good.begin() + 2)},
      {"cut short", Bytes(good.begin(), good.end() - 5)},
      {"bad header", badHeader},
      {"bad checksum", badChecksum},
  };
  for (const auto& c : cases) {
    Bytes plain;
    EXPECT_FALSE(Inflate(c.stored, plain)) << c.label;
  }
}

}  // namespace
}  // namespace lumo
