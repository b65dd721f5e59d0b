// The lamp picture LED_PICS: 2 columns (unlit, lit) x 4 rows (red, green, yellow, disabled) of
// 12 x 13 cells, one pattern painted with each cell's body and highlight colours.
#pragma once

#include <cstdint>
#include <vector>

namespace ledpics {

constexpr int kCellWidth = 12, kCellHeight = 13;
constexpr int kWidth = 2 * kCellWidth, kHeight = 4 * kCellHeight;

// Indexes into the standard 16-colour palette.
enum PaletteIndex : uint8_t {
  Black,
  Maroon,
  Green,
  Olive,
  Navy,
  Purple,
  Teal,
  Silver,
  Grey,
  Red,
  Lime,
  Yellow,
  Blue,
  Fuchsia,
  Aqua,
  White
};

// The palette index of pixel (x, y), counted from the top-left corner of the whole picture.
uint8_t PixelAt(int x, int y);

// The bitmap resource data: 40-byte header, 16-entry palette, 4-bit rows bottom-up
// (728 bytes). This is what the .rc compiler stores from the .bmp file.
std::vector<uint8_t> MakeDib();
// The .bmp file: the 14-byte file header followed by MakeDib() (742 bytes).
std::vector<uint8_t> MakeBmpFile();

}  // namespace ledpics
