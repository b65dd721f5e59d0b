// Lumo's animated icon: pixel text frames -> Windows animated icon (RIFF "ACON") bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace anim {

constexpr int kSize = 32;
constexpr int kFrames = 16;
constexpr int kTransparent = -1;

// Palette indexes of the standard 16 colours, or kTransparent; [y][x] from the top.
using Frame = std::array<std::array<int, kSize>, kSize>;

// Reads "frame N" blocks of 32 lines of 32 letters (see resources/anim/frames.txt).
// Returns false with a message on malformed text.
bool ParseFrames(const std::string& text, std::vector<Frame>& frames, std::string& error);

// The 766-byte icon sub-chunk data of one frame: directory (22 bytes) and the 32 x 32, 16-colour
// icon image (bitmap header, palette, colour rows and mask rows, bottom-up).
std::vector<uint8_t> IconData(const Frame& f);

// The whole file: "INFO" list (title, artist), "anih" (16 frames, 16 steps, rate 10, flags 3),
// "rate" (10, but 15 for the ninth frame and 9 for the twelfth), "seq " 0..15, the frames.
std::vector<uint8_t> MakeAni(const std::vector<Frame>& frames);

}  // namespace anim
