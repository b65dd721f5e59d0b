/*
 * Draws the lamp picture. PixelAt finds the cell a pixel falls in and the pattern letter at its
 * place in that cell. It then maps the letter to a fixed colour or to the cell's body or highlight
 * colour. MakeDib packs the pixels two per byte into bottom-up rows after a 4-bit bitmap header.
 * MakeBmpFile puts the 14-byte file header before that data.
 */
#include "ledpics.h"

#include "../resource_bytes.h"

namespace ledpics {

namespace {

// T background (transparent), G grey, K black, W white, B body, H highlight.
const char* const kPattern[kCellHeight] = {
    "TTTTGGGGTTTT", "TTGGKKKKGGTT", "TGTKBBBBKTGT", "TGKBBHHBBKWT", "GKBBHBBBBBGW",
    "GKBHBBBBBBGW", "GKBHBBBBBBGW", "GKBBBBBBBBGW", "GKBBBBBBBBGW", "TGKBBBBBBGWT",
    "TGTGBBBBGTWT", "TTWWGGGGWWTT", "TTTTWWWWTTTT",
};

struct Cell {
  uint8_t body, highlight;
};
// [row][column]: rows red, green, yellow, disabled; columns unlit, lit.
const Cell kCells[4][2] = {
    {{Maroon, Red}, {Red, White}},
    {{Green, Lime}, {Lime, White}},
    {{Olive, Yellow}, {Yellow, White}},
    {{Teal, White}, {Teal, White}},
};

using resource_bytes::Put16;
using resource_bytes::Put32;

}  // namespace

// Example (15, 20): column 1 (lit), row 1 (green) gives {Lime, White}. Pattern row 7
// "GKBBBBBBBBGW" has 'B' at column 3, so the pixel is Lime.
uint8_t PixelAt(int x, int y) {
  const Cell& cell = kCells[y / kCellHeight][x / kCellWidth];
  switch (kPattern[y % kCellHeight][x % kCellWidth]) {
    case 'G':
      return Grey;
    case 'K':
      return Black;
    case 'W':
      return White;
    case 'B':
      return cell.body;
    case 'H':
      return cell.highlight;
    // 'T', the background, is painted Teal.
    default:
      return Teal;
  }
}

std::vector<uint8_t> MakeDib() {
  const int rowBytes = (kWidth * 4 + 31) / 32 * 4;  // 12
  std::vector<uint8_t> v;
  resource_bytes::PutDibHeader4(v, kWidth, kHeight, static_cast<uint32_t>(rowBytes * kHeight));
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; x += 2)
      v.push_back(static_cast<uint8_t>((PixelAt(x, y) << 4) | PixelAt(x + 1, y)));
    // Rows are padded to a multiple of 4 bytes. At 24 pixels a row is exactly 12 bytes, so this
    // loop adds nothing.
    for (int pad = kWidth / 2; pad < rowBytes; ++pad) v.push_back(0);
  }
  return v;
}

std::vector<uint8_t> MakeBmpFile() {
  std::vector<uint8_t> dib = MakeDib();
  std::vector<uint8_t> v = {'B', 'M'};
  // 14 + 728 = 742 bytes.
  Put32(v, static_cast<uint32_t>(14 + dib.size()));
  Put32(v, 0);
  Put32(v, 14 + 40 + 16 * 4);  // where the pixel rows start
  v.insert(v.end(), dib.begin(), dib.end());
  return v;
}

}  // namespace ledpics
