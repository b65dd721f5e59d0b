// The animated-icon reader on outside bytes: the real animation, variants of its chunk
// order, chunks larger than their tables, and truncation at every length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "components/aniparse.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends x low byte first, the byte order of RIFF sizes and fields: 0x01020304 becomes 04 03 02
// 01.
void Put32(Bytes& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
Bytes U32s(std::initializer_list<uint32_t> xs) {
  Bytes v;
  for (uint32_t x : xs) Put32(v, x);
  return v;
}
// Marker for Chunk's declared size. Any other value is written as given, negatives included, so
// tests can claim sizes that the data does not back.
constexpr int64_t kActualSize = INT64_MIN;
// Writes the id, the size and the data with no pad byte, so callers add the pad after an odd size
// themselves. The declared size is cut to 32 bits: -8 is written as 0xFFFFFFF8.
Bytes Chunk(const char* id, const Bytes& data, int64_t declared = kActualSize) {
  Bytes v(id, id + 4);
  Put32(v, static_cast<uint32_t>(declared == kActualSize ? static_cast<int64_t>(data.size())
                                                         : declared));
  v.insert(v.end(), data.begin(), data.end());
  return v;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes v;
  for (const Bytes& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}
// Wraps the chunks in a RIFF container of form type ACON.
Bytes Riff(std::initializer_list<Bytes> chunks) {
  Bytes body = Cat(chunks);
  return Cat({Bytes{'R', 'I', 'F', 'F'}, U32s({static_cast<uint32_t>(body.size() + 12)}),
              Bytes{'A', 'C', 'O', 'N'}, body});
}
// The frame count goes into both the second and the third field, and the rate into the eighth;
// rates[0] reports that rate when no rate chunk exists. A negative count is cast, so -5 is written
// as 0xFFFFFFFB.
Bytes Header(int32_t frames, int32_t rate = 10) {
  return Chunk("anih", U32s({36, static_cast<uint32_t>(frames), static_cast<uint32_t>(frames), 0, 0,
                             0, 0, static_cast<uint32_t>(rate), 3}));
}
// An icon sub-chunk: directory with image offset `offset`, then `offset - 22` filler bytes and
// an image of `image` bytes whose first byte is `mark`.
// Without `filler`, the directory claims the offset but the bytes before the image are missing.
Bytes Icon(uint8_t mark, uint32_t offset = 22, size_t image = 744, bool filler = true) {
  // These fourteen bytes and the two 32-bit values below make a 22-byte directory, so offset 22
  // puts the image right after it. With the defaults the whole chunk is 8 + 22 + 744 = 774 bytes.
  Bytes d = {0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 1, 0, 4, 0};
  Put32(d, static_cast<uint32_t>(image));
  Put32(d, offset);
  if (offset > 22 && filler) d.insert(d.end(), offset - 22, 0xEE);
  Bytes img(image, 0);
  // The first image byte tells Recorder::marks which icon reached the sink.
  if (!img.empty()) img[0] = mark;
  d.insert(d.end(), img.begin(), img.end());
  return Chunk("icon", d);
}
// A LIST of type fram holding n icons marked first_mark, first_mark + 1, and so on.
Bytes Frames(int n, int first_mark = 0) {
  Bytes list = {'f', 'r', 'a', 'm'};
  for (int i = 0; i < n; ++i) {
    Bytes icon = Icon(static_cast<uint8_t>(first_mark + i));
    list.insert(list.end(), icon.begin(), icon.end());
  }
  return Chunk("LIST", list);
}
// INAM has the odd size 5, so the zero byte after it is its pad. IART is 300 bytes, more than 256.
Bytes Info() {
  return Chunk("LIST", Cat({Bytes{'I', 'N', 'F', 'O'}, Chunk("INAM", Bytes(5, 'T')), Bytes{0},
                            Chunk("IART", Bytes(300, 'A'))}));
}

// ClearFrames empties slots but not sizes or marks. An empty image is recorded with mark 0xFF.
struct Recorder : aniparse::FrameSink {
  int clears = 0, done = 0;
  std::vector<int> slots;
  std::vector<size_t> sizes;
  std::vector<uint8_t> marks;
  void ClearFrames() override {
    ++clears;
    slots.clear();
  }
  void AddFrame(int slot, const uint8_t* image, size_t size) override {
    slots.push_back(slot);
    sizes.push_back(size);
    marks.push_back(size ? image[0] : 0xFF);
  }
  void FramesDone() override { ++done; }
};

struct Read {
  aniparse::Result result;
  aniparse::Tables t;
  Recorder rec;
};
Read Parse(const Bytes& b) {
  Read r;
  // A field still reading 0x5A5A5A5A afterwards was never written by the reader.
  std::memset(&r.t, 0x5A, sizeof r.t);
  r.result = aniparse::ReadAnimation(b.data(), b.size(), r.t, r.rec);
  return r;
}

// A missing file gives no bytes, which the size assertions then catch.
Bytes Load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(AniParse, TheProgramsAnimationGivesSixteenFramesRatesAndSequence) {
  Bytes file = Load(LUMO_SOURCE_DIR "/resources/lumo.ani");
  ASSERT_EQ(file.size(), 12676u);
  Read r = Parse(file);
  ASSERT_EQ(r.result, aniparse::Result::Ok);
  const int32_t header[9] = {36, 16, 16, 0, 0, 0, 0, 10, 3};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.t.header[i], header[i]) << "header field " << i;
  // All 128 rate entries are checked, not only the 16 frames: entry 8 is 15, entry 11 is 9, and
  // every other entry is 10.
  for (int i = 0; i < 128; ++i) {
    int32_t want = i == 8 ? 15 : i == 11 ? 9 : 10;
    EXPECT_EQ(r.t.rates[i], want) << "rate " << i;
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.t.sequence[i], i);
  EXPECT_EQ(r.rec.clears, 1);
  EXPECT_EQ(r.rec.done, 1);
  ASSERT_EQ(r.rec.slots.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(r.rec.slots[i], i);
    EXPECT_EQ(r.rec.sizes[i], 744u);
    EXPECT_EQ(r.rec.marks[i], 40) << "each image starts with its 40-byte bitmap header";
  }
}

TEST(AniParse, TruncatedAtEveryLengthFailsCleanlyKeepingWholeFrames) {
  Bytes file = Load(LUMO_SOURCE_DIR "/resources/lumo.ani");
  ASSERT_EQ(file.size(), 12676u);
  // The frames are the file's last bytes. Sixteen icons of 774 bytes (8-byte chunk head, 22-byte
  // directory, 744-byte image) start at 12676 - 12384 = 292.
  const size_t framesStart = 12676 - 16 * 774;  // first icon sub-chunk
  for (size_t cut = 1; cut < file.size(); ++cut) {
    Bytes part(file.begin(), file.begin() + static_cast<long>(cut));
    Read r = Parse(part);
    ASSERT_EQ(r.result, aniparse::Result::ReadError) << "cut at " << cut;
    EXPECT_EQ(r.rec.done, 0) << "cut at " << cut;
    // A frame counts only once all its 774 bytes are present: a cut at 1066 gives (1066 - 292) /
    // 774 = 1, and a cut at 1065 gives 0.
    size_t whole = cut <= framesStart ? 0 : (cut - framesStart) / 774;
    ASSERT_EQ(r.rec.slots.size(), whole) << "cut at " << cut;
  }
}

TEST(AniParse, ChunkOrderVariants) {
  struct Case {
    const char* label;
    Bytes data;
    int frames;
    int32_t rate0;
  };
  const Case cases[] = {
      {"anih first, no INFO", Riff({Header(3), Frames(3)}), 3, 10},
      {"INFO list with two sub-chunks, odd size padded, one larger than 256",
       Riff({Info(), Header(2, 7), Frames(2)}), 2, 7},
      {"INFO list whose first sub-chunk is anih",
       Riff({Chunk("LIST", Bytes{'I', 'N', 'F', 'O'}, 4), Header(2), Frames(2)}), 2, 10},
      {"no rate chunk: every frame has the default rate", Riff({Header(2, 4), Frames(2)}), 2, 4},
      {"rate chunk", Riff({Header(2), Chunk("rate", U32s({3, 5})), Frames(2)}), 2, 3},
      {"frame count 0 loads nothing", Riff({Header(0), Frames(3)}), 0, 10},
      {"negative frame count loads nothing", Riff({Header(-5), Frames(3)}), 0, 10},
  };
  for (const Case& c : cases) {
    Read r = Parse(c.data);
    EXPECT_EQ(r.result, aniparse::Result::Ok) << c.label;
    EXPECT_EQ(r.rec.clears, 1) << c.label;
    EXPECT_EQ(r.rec.done, 1) << c.label;
    EXPECT_EQ(static_cast<int>(r.rec.slots.size()), c.frames) << c.label;
    EXPECT_EQ(r.t.rates[0], c.rate0) << c.label;
  }
}

TEST(AniParse, SequenceIsStoredButFramesKeepFileOrder) {
  // The marks start at 7 so they can't be mistaken for sequence values or slot numbers.
  Read r = Parse(Riff({Header(3), Chunk("seq ", U32s({2, 1, 0})), Frames(3, 7)}));
  ASSERT_EQ(r.result, aniparse::Result::Ok);
  EXPECT_EQ(r.t.sequence[0], 2);
  EXPECT_EQ(r.t.sequence[2], 0);
  EXPECT_EQ(r.rec.marks, (std::vector<uint8_t>{7, 8, 9}));
}

TEST(AniParse, FrameCountAbove64LoadsAtMost64) {
  // 100 frames declared and 70 present: the sink stops at slot 63, and header[1] is rewritten from
  // 100 to 64.
  Read r = Parse(Riff({Header(100), Frames(70)}));
  EXPECT_EQ(r.result, aniparse::Result::Ok);
  EXPECT_EQ(r.rec.slots.size(), 64u);
  EXPECT_EQ(r.rec.slots.back(), 63);
  EXPECT_EQ(r.t.header[1], 64) << "the frame count is cut in the header";
}

TEST(AniParse, ASmallIconChunkEndsTheFrameList) {
  // The middle image is 743 bytes, one short of the default. The list ends there, so icon 3 never
  // loads, yet the parse is Ok and FramesDone runs.
  Bytes list = Cat({Bytes{'f', 'r', 'a', 'm'}, Icon(1), Icon(2, 22, 743), Icon(3)});
  Read r = Parse(Riff({Header(3), Chunk("LIST", list)}));
  EXPECT_EQ(r.result, aniparse::Result::Ok);
  EXPECT_EQ(r.rec.slots.size(), 1u);
  EXPECT_EQ(r.rec.done, 1);
}

TEST(AniParse, ImageOffsetSkipsBytesBeforeTheImage) {
  // Offset 30 puts 8 filler bytes of 0xEE before the image. Mark 9 reaching the sink shows the
  // image was taken at 30, not at 22.
  Bytes list = Cat({Bytes{'f', 'r', 'a', 'm'}, Icon(9, 30)});
  Read r = Parse(Riff({Header(1), Chunk("LIST", list)}));
  ASSERT_EQ(r.result, aniparse::Result::Ok);
  ASSERT_EQ(r.rec.sizes.size(), 1u);
  EXPECT_EQ(r.rec.sizes[0], 744u);
  EXPECT_EQ(r.rec.marks[0], 9);
}

TEST(AniParse, NoFrameListLeavesTheFramesAlone) {
  // With no fram list, ClearFrames and FramesDone are never called.
  Read r = Parse(Riff({Header(2), Chunk("junk", Bytes(8, 0))}));
  EXPECT_EQ(r.result, aniparse::Result::Ok);
  EXPECT_EQ(r.rec.clears, 0);
  EXPECT_EQ(r.rec.done, 0);
}

TEST(AniParse, ChunksLargerThanTheirTablesKeepTheFirstEntriesAndReadOn) {
  Bytes rates, seq;
  // 300 entries each, more than the 128-entry tables hold. Entry 127 holding 1127 and 2127 shows
  // that the first entries are kept in order.
  for (uint32_t i = 0; i < 300; ++i) {
    Put32(rates, 1000 + i);
    Put32(seq, 2000 + i);
  }
  Read r = Parse(Riff({Header(2), Chunk("rate", rates), Chunk("seq ", seq), Frames(2)}));
  ASSERT_EQ(r.result, aniparse::Result::Ok);
  EXPECT_EQ(r.t.rates[127], 1127);
  EXPECT_EQ(r.t.sequence[127], 2127);
  EXPECT_EQ(r.rec.slots.size(), 2u) << "the frame list after them is still found";
}

TEST(AniParse, MalformedSizesAreReadErrors) {
  struct Case {
    const char* label;
    Bytes data;
  };
  // The directory claims offset 0xFFFFFFF0, and no filler is written.
  Bytes hugeOffset = Cat({Bytes{'f', 'r', 'a', 'm'}, Icon(1, 0xFFFFFFF0u, 744, false)});
  // Each case claims more bytes than follow or puts the image outside its chunk, and none may
  // deliver a frame. Example: offset 800 lies past a 766-byte icon chunk body (22-byte directory
  // plus 744-byte image).
  const Case cases[] = {
      {"negative rate size", Riff({Header(1), Chunk("rate", U32s({1}), -8), Frames(1)})},
      {"rate larger than the data", Riff({Header(1), Chunk("rate", U32s({1}), 0x7FFFFFF0)})},
      {"seq larger than the data", Riff({Header(1), Chunk("seq ", U32s({1}), 5000)})},
      {"icon size larger than the data",
       Riff({Header(1), Chunk("LIST", Cat({Bytes{'f', 'r', 'a', 'm'},
                                           Chunk("icon", Bytes(800, 0), 0x7FFFFFFF)}))})},
      {"image offset beyond the data", Riff({Header(1), Chunk("LIST", hugeOffset)})},
      {"image offset beyond the icon chunk",
       Riff(
           {Header(1), Chunk("LIST", Cat({Bytes{'f', 'r', 'a', 'm'}, Icon(1, 800, 744, false)}))})},
      {"INFO sub-chunk larger than the data",
       Riff({Chunk("LIST",
                   Cat({Bytes{'I', 'N', 'F', 'O'}, Chunk("INAM", Bytes(4, 'x'), 0x7FFFFFFF)}))})},
      {"header cut short", Bytes{'R', 'I', 'F', 'F', 0,   0,  0, 0, 'A', 'C', 'O',
                                 'N', 'a', 'n', 'i', 'h', 36, 0, 0, 0,   36,  0}},
  };
  for (const Case& c : cases) {
    Read r = Parse(c.data);
    EXPECT_EQ(r.result, aniparse::Result::ReadError) << c.label;
    EXPECT_TRUE(r.rec.slots.empty()) << c.label;
  }
}

TEST(AniParse, AShortReadStoresWhatWasThere) {
  // A header cut after 6 bytes keeps those bytes, as a stream read would.
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0,  'A', 'C', 'O', 'N', 'a',
             'n', 'i', 'h', 36,  0, 0, 0, 36, 0,   0,   0,   16,  0};
  // Only 6 bytes follow the anih size: header[0] gets all four of its bytes, header[1] only its
  // low two, and its upper bytes keep the fill.
  Read r = Parse(b);
  EXPECT_EQ(r.result, aniparse::Result::ReadError);
  EXPECT_EQ(r.t.header[0], 36);
  EXPECT_EQ(r.t.header[1] & 0xFFFF, 16);
  EXPECT_EQ(r.t.header[2], 0x5A5A5A5A) << "beyond the data nothing is written";
}

TEST(AniParse, EmptyDataChangesNothing) {
  Read r = Parse(Bytes{});
  EXPECT_EQ(r.result, aniparse::Result::Ok);
  EXPECT_EQ(r.t.header[0], 0x5A5A5A5A);
  EXPECT_EQ(r.rec.clears, 0);
}

TEST(AniParse, IdentifiersAreComparedAsTextWithoutSpacesAndControlBytes) {
  struct Case {
    const char id[5];
    const char* tag;
    bool match;
  };
  // Per these cases, spaces and control bytes are skipped and case matters ("ANIH" is not "anih").
  // An extra trailing letter ("seqx") still matches "seq".
  const Case cases[] = {
      {"seq ", "seq", true},   {" seq", "seq", true},    {"anih", "anih", true},
      {"ANIH", "anih", false}, {"LIST", "LIST", true},   {"rate", "anih", false},
      {"s eq", "seq", true},   {"se\x01q", "seq", true}, {"seqx", "seq", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(aniparse::IdentifierIs(reinterpret_cast<const uint8_t*>(c.id), c.tag), c.match)
        << "'" << c.id << "' vs " << c.tag;
}

}  // namespace
