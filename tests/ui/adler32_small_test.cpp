// The small Adler-32 that lumo.exe links in place of zlib's gives zlib's values: across the
// 5,552-byte blocks where the sums are reduced, on bytes that push the sums highest, and when
// continued from an earlier value.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "ui/adler32_small.h"

namespace lumo {
namespace {

TEST(Adler32Small, AgreesWithZlib) {
  std::mt19937 random(7);
  for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{5551}, size_t{5552},
                   size_t{5553}, size_t{65536}, size_t{1000003}}) {
    for (int fill : {-1, 0xFF}) {  // random bytes, and all 0xFF (the largest sums)
      std::vector<unsigned char> data(n);
      for (auto& b : data) b = static_cast<unsigned char>(fill < 0 ? random() : fill);
      const unsigned long want = adler32(1, data.data(), static_cast<uInt>(n));
      EXPECT_EQ(Adler32Small(1, data.data(), n), want) << n << " " << fill;
      // Continued from the value of the first part, as inflate calls it.
      const size_t cut = n / 3;
      const unsigned long first = Adler32Small(1, data.data(), cut);
      EXPECT_EQ(Adler32Small(first, data.data() + cut, n - cut), want) << n << " " << fill;
    }
  }
  EXPECT_EQ(Adler32Small(12345, nullptr, 0), 1ul);  // zlib's start value
}

}  // namespace
}  // namespace lumo
