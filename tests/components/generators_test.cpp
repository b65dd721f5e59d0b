// The generated resources: the lamp picture's bytes against the lamp pattern, and the
// animation's layout; both equal to the committed files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anim.h"
#include "ledpics.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as raw bytes; a path that cannot be opened yields an empty vector, which
// the size assertions of the callers then report.
Bytes Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Little-endian read of four bytes, e.g. bytes 40, 0, 0, 0 give 40; the top byte is widened to
// uint32_t first so that shifting it by 24 cannot overflow a signed int.
uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(LedPics, HeaderAndPaletteAreTheStandardSixteenColourLayout) {
  Bytes dib = ledpics::MakeDib();
  // The 728 bytes are a 40-byte header, a 64-byte palette (16 entries of 4 bytes) and 52 rows of
  // 12 bytes: 24 pixels at 4 bits fill 12 bytes, already a multiple of 4, so rows carry no
  // padding.
  ASSERT_EQ(dib.size(), 728u);
  // The header fields in order: header size 40, width 24, height 52, one plane, 4 bits per pixel,
  // compression 0.
  EXPECT_EQ(Le32(dib, 0), 40u);
  EXPECT_EQ(Le32(dib, 4), 24u);
  EXPECT_EQ(Le32(dib, 8), 52u) << "positive height: rows bottom-up";
  EXPECT_EQ(Le16(dib, 12), 1);
  EXPECT_EQ(Le16(dib, 14), 4);
  EXPECT_EQ(Le32(dib, 16), 0u) << "uncompressed";
  const uint8_t rgb[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                              {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                              {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                              {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  // Palette entries follow the 40-byte header and are stored blue, green, red, reserved, hence red
  // at offset 2 and blue at offset 0 of each entry.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(dib[40 + 4 * i + 2], rgb[i][0]) << "red of entry " << i;
    EXPECT_EQ(dib[40 + 4 * i + 1], rgb[i][1]) << "green of entry " << i;
    EXPECT_EQ(dib[40 + 4 * i + 0], rgb[i][2]) << "blue of entry " << i;
  }
}

// Every pixel decoded from the bytes against the lamp pattern and its colour table.
TEST(LedPics, EveryCellFollowsThePatternWithItsBodyAndHighlight) {
  // One 12 by 13 lamp cell; the 24 by 52 picture holds it 2 times across (unlit, lit) and 4 times
  // down (red, green, yellow, disabled).
  const char* pattern[13] = {"TTTTGGGGTTTT", "TTGGKKKKGGTT", "TGTKBBBBKTGT", "TGKBBHHBBKWT",
                             "GKBBHBBBBBGW", "GKBHBBBBBBGW", "GKBHBBBBBBGW", "GKBBBBBBBBGW",
                             "GKBBBBBBBBGW", "TGKBBBBBBGWT", "TGTGBBBBGTWT", "TTWWGGGGWWTT",
                             "TTTTWWWWTTTT"};
  // Indices into the palette checked above, e.g. Teal is entry 6, which is (0, 128, 128).
  enum {
    Black = 0,
    Maroon = 1,
    Green = 2,
    Olive = 3,
    Teal = 6,
    Grey = 8,
    Red = 9,
    Lime = 10,
    Yellow = 11,
    White = 15
  };
  struct Cell {
    const char* label;
    int body, highlight;
  };
  // Indexed as cells[y / 13][x / 12]: the row picks the colour, the column picks unlit (0) or lit
  // (1); both disabled cells are drawn alike.
  const Cell cells[4][2] = {
      {{"red unlit", Maroon, Red}, {"red lit", Red, White}},
      {{"green unlit", Green, Lime}, {"green lit", Lime, White}},
      {{"yellow unlit", Olive, Yellow}, {"yellow lit", Yellow, White}},
      {{"disabled", Teal, White}, {"disabled (lit column)", Teal, White}},
  };
  Bytes dib = ledpics::MakeDib();
  for (int y = 0; y < 52; ++y)
    for (int x = 0; x < 24; ++x) {
      // Skips header and palette (40 + 64), reads rows bottom-up (picture row y is stored row 51 -
      // y) with two pixels per byte; e.g. x = 5, y = 0 reads byte 104 + 612 + 2 = 718.
      uint8_t byte = dib[40 + 64 + (51 - y) * 12 + x / 2];
      // The even x of a pair is the high nibble, the odd x the low one.
      int got = (x % 2) ? (byte & 15) : (byte >> 4);
      // E.g. (17, 30) falls in cells[2][1], the lit yellow cell, at pattern position (5, 4).
      const Cell& cell = cells[y / 13][x / 12];
      int want = 0;
      switch (pattern[y % 13][x % 12]) {
        case 'T':
          want = Teal;
          break;
        case 'G':
          want = Grey;
          break;
        case 'K':
          want = Black;
          break;
        case 'W':
          want = White;
          break;
        case 'B':
          want = cell.body;
          break;
        case 'H':
          want = cell.highlight;
          break;
      }
      // ASSERT stops at the first wrong pixel instead of reporting up to 1248 of them.
      ASSERT_EQ(got, want) << cell.label << " at (" << x % 12 << ", " << y % 13 << ")";
    }
}

TEST(LedPics, TheCommittedFileIsTheFileHeaderAndTheResourceData) {
  Bytes file = Load(LUMO_SOURCE_DIR "/resources/led_pics.bmp");
  // 742 is the 14-byte file header in front of the 728 resource bytes.
  ASSERT_EQ(file.size(), 742u);
  EXPECT_EQ(file, ledpics::MakeBmpFile()) << "rerun tools/gen-ledpics";
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  // Pixel data starts at 118 = 14 + 40 + 64, after file header, bitmap header and palette.
  EXPECT_EQ(Le32(file, 10), 118u);
  EXPECT_EQ(Bytes(file.begin() + 14, file.end()), ledpics::MakeDib());
}

TEST(Anim, TheCommittedFileIsMadeFromThePixelText) {
  std::ifstream in(LUMO_SOURCE_DIR "/resources/anim/frames.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::vector<anim::Frame> frames;
  std::string error;
  // The committed pixel text must parse and yield exactly 16 frames before the generated file is
  // compared with the committed one.
  ASSERT_TRUE(anim::ParseFrames(text, frames, error)) << error;
  ASSERT_EQ(frames.size(), 16u);
  EXPECT_EQ(anim::MakeAni(frames), Load(LUMO_SOURCE_DIR "/resources/lumo.ani"))
      << "rerun tools/gen-anim";
}

TEST(Anim, LayoutOfTheFile) {
  Bytes b = Load(LUMO_SOURCE_DIR "/resources/lumo.ani");
  ASSERT_EQ(b.size(), 12676u);
  auto id = [&](size_t at) {
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
  };
  EXPECT_EQ(id(0), "RIFF");
  EXPECT_EQ(Le32(b, 4), 12676u) << "the size field holds the whole length";
  EXPECT_EQ(id(8), "ACON");
  EXPECT_EQ(id(12), "LIST");
  EXPECT_EQ(Le32(b, 16), 72u);
  EXPECT_EQ(id(20), "INFO");
  EXPECT_EQ(id(24), "INAM");
  // The list's data starts at 20, after its id and size, and its 72 bytes hold INFO and the INAM
  // entry, so the next chunk starts at 92.
  size_t at = 20 + 72;
  EXPECT_EQ(id(at), "anih");
  EXPECT_EQ(Le32(b, at + 4), 36u);
  // The anih header holds its own size 36, 16 frames, 16 steps, five zero fields, a default rate
  // of 10 and flags 3.
  const uint32_t header[9] = {36, 16, 16, 0, 0, 0, 0, 10, 3};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Le32(b, at + 8 + 4 * i), header[i]) << "anih field " << i;
  // Each chunk is its 8-byte id and size plus its data: anih 8 + 36 = 44, rate and seq 8 + 64 =
  // 72, so the frame list starts at 280.
  at += 44;
  EXPECT_EQ(id(at), "rate");
  EXPECT_EQ(Le32(b, at + 4), 64u);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(Le32(b, at + 8 + 4 * i), i == 8 ? 15u : i == 11 ? 9u : 10u) << "rate " << i;
  at += 72;
  EXPECT_EQ(id(at), "seq ");
  // The sequence plays the 16 frames once each, in stored order.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Le32(b, at + 8 + 4 * i), static_cast<uint32_t>(i));
  at += 72;
  EXPECT_EQ(id(at), "LIST");
  EXPECT_EQ(id(at + 8), "fram");
  // Past the list id, its size and the "fram" type: frames start at 292.
  at += 12;
  // Each icon chunk is 8 + 766 bytes; 766 = 6 directory + 16 entry + 40 header + 64 palette + 512
  // colour bytes (32 rows of 16) + 128 mask bytes (32 rows of 4).
  for (int f = 0; f < 16; ++f, at += 774) {
    ASSERT_EQ(id(at), "icon") << "frame " << f;
    ASSERT_EQ(Le32(b, at + 4), 766u);
    EXPECT_EQ(b[at + 8 + 6], 32) << "width";
    EXPECT_EQ(b[at + 8 + 7], 32) << "height";
    EXPECT_EQ(b[at + 8 + 8], 16) << "colours";
    EXPECT_EQ(Le32(b, at + 8 + 18), 22u) << "image offset";
    EXPECT_EQ(Le32(b, at + 8 + 22), 40u) << "bitmap header";
    // The stored height 64 is twice the 32-pixel icon height, for the colour rows and the mask
    // rows.
    EXPECT_EQ(Le32(b, at + 8 + 22 + 8), 64u) << "colour rows plus mask rows";
    EXPECT_EQ(Le16(b, at + 8 + 22 + 14), 4) << "4 bits per pixel";
  }
  // 292 + 16 × 774 = 12676: the last frame ends exactly at the end of the file.
  EXPECT_EQ(at, b.size());
}

TEST(Anim, MalformedPixelTextIsRejectedWithItsLine) {
  struct Case {
    const char* label;
    std::string text;
    const char* message;
  };
  // A valid row is 32 dots; frame0 is a complete first frame of 32 such rows.
  std::string row(32, '.');
  std::string frame0 = "frame 0\n";
  for (int i = 0; i < 32; ++i) frame0 += row + "\n";
  const Case cases[] = {
      {"short row", "frame 0\n" + row.substr(1) + "\n", "line 2"},
      {"unknown letter", "frame 0\n" + std::string(31, '.') + "Z\n", "unknown colour"},
      {"missing rows", "frame 0\n" + row + "\n", "fewer than 32 rows"},
      {"frames out of order", frame0 + "frame 2\n", "expected frame 1"},
  };
  for (const Case& c : cases) {
    std::vector<anim::Frame> frames;
    std::string error;
    EXPECT_FALSE(anim::ParseFrames(c.text, frames, error)) << c.label;
    // The error must contain the case's phrase, which checks that the parser says where or why it
    // failed, not only that it failed.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
  }
}

}  // namespace
