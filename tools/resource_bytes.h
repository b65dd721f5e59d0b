// Little-endian writers and the 16-colour bitmap header shared by the resource generators.
#pragma once

#include <cstdint>
#include <vector>

namespace resource_bytes {

inline void Put16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// The standard 16-colour palette (red, green, blue), black to white in Windows' order.
inline constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// A 40-byte bitmap header for 4 bits per pixel, uncompressed, followed by the palette. A positive
// height means bottom-up rows.
inline void PutDibHeader4(std::vector<uint8_t>& v, int width, int height, uint32_t imageBytes) {
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(width));
  Put32(v, static_cast<uint32_t>(height));
  Put16(v, 1);  // planes
  Put16(v, 4);  // bits per pixel
  Put32(v, 0);  // BI_RGB
  Put32(v, imageBytes);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);  // colours used: all 16
  Put32(v, 0);
  for (const auto& c : kPalette) {
    v.push_back(c[2]);
    v.push_back(c[1]);
    v.push_back(c[0]);
    v.push_back(0);
  }
}

}  // namespace resource_bytes
