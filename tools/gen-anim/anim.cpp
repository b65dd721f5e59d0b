/*
 * Turns pixel text into Lumo's animated icon. ParseFrames reads "frame N" blocks into Frames of
 * palette indexes. MakeAni then builds the RIFF "ACON" file: an info list, the header, the rate
 * and sequence chunks and a "fram" list. That list holds one "icon" chunk per frame, which
 * IconData encodes as a complete one-image icon file. PutChunk writes each chunk as a four-letter
 * id, a 32-bit length and the data, with no padding byte after it.
 */
#include "anim.h"

#include "../resource_bytes.h"

#include <cstring>
#include <sstream>

namespace anim {

namespace {

// A letter's position in this string is its palette index: 'k' gives 0 and 'w' gives 15.
const char kLetters[] = "kmgonptsdrlybfaw";  // palette order: black .. white

using resource_bytes::Put16;
using resource_bytes::Put32;
void PutId(std::vector<uint8_t>& v, const char* id) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}
void PutChunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& data) {
  PutId(v, id);
  Put32(v, static_cast<uint32_t>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
}
// Copies at most size - 1 bytes, so the last byte stays zero. "Lumo developers" (15 letters) in 28
// bytes gives 15 text bytes and 13 zeros.
std::vector<uint8_t> Text(const char* s, size_t size) {
  std::vector<uint8_t> v(size, 0);  // zero-terminated and padded with zeros
  std::memcpy(v.data(), s, std::strlen(s) < size ? std::strlen(s) : size - 1);
  return v;
}

}  // namespace

bool ParseFrames(const std::string& text, std::vector<Frame>& frames, std::string& error) {
  frames.clear();
  std::istringstream in(text);
  std::string line;
  // row == kSize means that no frame is open or that the open one is complete, so the first "frame
  // 0" passes the check below.
  int lineNo = 0, row = kSize;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("frame ", 0) == 0) {
      if (row != kSize) {
        // The frame still open is the last one pushed, hence size - 1.
        error = "line " + std::to_string(lineNo) + ": frame " + std::to_string(frames.size() - 1) +
                " has fewer than 32 rows";
        return false;
      }
      // The number must equal the count of frames so far, written the way to_string writes it:
      // "frame 01" and a skipped number both fail.
      if (std::to_string(frames.size()) != line.substr(6)) {
        error =
            "line " + std::to_string(lineNo) + ": expected frame " + std::to_string(frames.size());
        return false;
      }
      frames.emplace_back();
      row = 0;
      continue;
    }
    // Refuses a row before any header, a 33rd row, and any line whose length is not 32.
    if (frames.empty() || row == kSize || line.size() != kSize) {
      error = "line " + std::to_string(lineNo) + ": expected a row of 32 pixels";
      return false;
    }
    for (int x = 0; x < kSize; ++x) {
      if (line[x] == '.') {
        frames.back()[row][x] = kTransparent;
        continue;
      }
      const char* p = std::strchr(kLetters, line[x]);
      // strchr also finds the terminating zero of kLetters, which would give index 16, outside the
      // palette, so a NUL byte is refused here too.
      if (!p || !line[x]) {
        error = "line " + std::to_string(lineNo) + ": unknown colour letter '" + line[x] + "'";
        return false;
      }
      frames.back()[row][x] = static_cast<int>(p - kLetters);
    }
    ++row;
  }
  // Text with no frames at all passes, leaving frames empty; the caller checks the count.
  if (row != kSize) {
    error = "the last frame has fewer than 32 rows";
    return false;
  }
  return true;
}

// The size 744 is 40 (header) + 64 (16-entry palette) + 512 (32 rows of 16 bytes) + 128 (32 mask
// rows of 4 bytes). With the 22 bytes before it, that makes 766.
std::vector<uint8_t> IconData(const Frame& f) {
  std::vector<uint8_t> v;
  // Icon directory: reserved, type 1 (icon), one image.
  Put16(v, 0);
  Put16(v, 1);
  Put16(v, 1);
  // Its entry: 32 x 32, 16 colours, 1 plane, 4 bits, 744 bytes at offset 22.
  v.push_back(kSize);
  v.push_back(kSize);
  v.push_back(16);
  // Reserved byte of the directory entry.
  v.push_back(0);
  Put16(v, 1);
  Put16(v, 4);
  Put32(v, 744);
  Put32(v, 22);
  // The image: bitmap header with the height of colour rows plus mask rows.
  resource_bytes::PutDibHeader4(v, kSize, 2 * kSize, kSize * kSize / 2 + kSize * 4);
  // Colour rows, bottom-up; a transparent pixel is black under a set mask bit.
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; x += 2) {
      // Two pixels per byte, the left one in the high nibble. Transparent pixels become index 0 so
      // that the mask alone decides them.
      int a = f[y][x] < 0 ? 0 : f[y][x], b = f[y][x + 1] < 0 ? 0 : f[y][x + 1];
      v.push_back(static_cast<uint8_t>((a << 4) | b));
    }
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; x += 8) {
      uint8_t bits = 0;
      for (int i = 0; i < 8; ++i)
        if (f[y][x + i] < 0) bits |= static_cast<uint8_t>(0x80 >> i);
      v.push_back(bits);
    }
  return v;
}

std::vector<uint8_t> MakeAni(const std::vector<Frame>& frames) {
  std::vector<uint8_t> info;
  PutId(info, "INFO");
  PutChunk(info, "INAM", Text("Lumo box, files flying", 24));
  PutChunk(info, "IART", Text("Lumo developers", 28));

  std::vector<uint8_t> header;
  // The nine anih fields in order: header size 36, frame count 16, step count 16, four zero size
  // and format fields, default rate 10 jiffies (1/60 s each), and flags 3 (frames are icons, a
  // "seq " chunk is present).
  for (uint32_t x : {36u, 16u, 16u, 0u, 0u, 0u, 0u, 10u, 3u}) Put32(header, x);

  std::vector<uint8_t> rates, seq;
  for (int i = 0; i < kFrames; ++i) {
    // Written for kFrames entries whatever frames holds, so the caller must pass exactly 16
    // frames. i == 8 is the ninth frame and i == 11 the twelfth.
    Put32(rates, i == 8 ? 15 : i == 11 ? 9 : 10);
    Put32(seq, static_cast<uint32_t>(i));
  }

  std::vector<uint8_t> frameList;
  PutId(frameList, "fram");
  for (const Frame& f : frames) PutChunk(frameList, "icon", IconData(f));

  std::vector<uint8_t> body;
  PutId(body, "ACON");
  PutChunk(body, "LIST", info);
  PutChunk(body, "anih", header);
  PutChunk(body, "rate", rates);
  PutChunk(body, "seq ", seq);
  PutChunk(body, "LIST", frameList);

  std::vector<uint8_t> file;
  PutId(file, "RIFF");
  // This file's size field holds the length of the whole file (readers do not use it).
  Put32(file, static_cast<uint32_t>(body.size() + 8));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

}  // namespace anim
