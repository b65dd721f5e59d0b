// The archive writer: the layout the reader walks, images 8-aligned after the stub, and what it
// refuses.
#include "archive/writer.h"

#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace lumo {
namespace {

using test::Bytes;

// A body starts with a 4-byte entry count and one flag byte, so the first 164-byte header is at
// offset 5 and its stream at 5 + 164. Each NextHeader is StreamLast + 1, so headers and streams
// follow each other with no gap.
TEST(BodyWriter, EntriesFollowTheirHeaders) {
  BodyWriter w;
  ASSERT_EQ(w.AddData(ShortText("C:\\A.TXT", 8), 45000.25, "alpha", 5), WriteError::None);
  const uint8_t raw[] = {1, 2, 3};
  ASSERT_EQ(w.AddStream(ShortText("B", 1), 1.5, 77, raw, sizeof raw), WriteError::None);
  const Bytes& b = w.bytes();
  EXPECT_EQ(test::Get32(b, 0), 2);
  EXPECT_EQ(b[4], 0) << "multi-partition flag";
  ASSERT_EQ(w.placed().size(), 2u);
  // placed() records where each entry's header starts and where its stream ends. The second header
  // must start one byte after the first stream's end.
  EXPECT_EQ(w.placed()[0].header, 5u);
  EntryHeader h;
  std::memcpy(h.bytes, b.data() + 5, 164);
  EXPECT_EQ(h.EntryNumber(), 1);
  // 45000.25 is exact in a double, so the time stamp must read back unchanged.
  EXPECT_EQ(h.TimeStamp(), 45000.25);
  EXPECT_EQ(h.StreamFirst(), 5 + 164);
  EXPECT_EQ(h.NextHeader(), h.StreamLast() + 1);
  EXPECT_EQ(h.UnpackedSize(), 5);
  EXPECT_TRUE(h.StoredPath().Equals(ShortText("C:\\A.TXT", 8)));
  std::memcpy(h.bytes, b.data() + w.placed()[1].header, 164);
  EXPECT_EQ(w.placed()[1].header, static_cast<size_t>(w.placed()[0].streamLast + 1));
  EXPECT_EQ(h.EntryNumber(), 2);
  EXPECT_EQ(h.UnpackedSize(), 77);
  // The last entry's stream ends at the last byte of the body. AddStream stores the given bytes as
  // they are, so they are the final three bytes.
  EXPECT_EQ(h.StreamLast(), static_cast<int32_t>(b.size() - 1)) << "the last stream ends the body";
  EXPECT_EQ(Bytes(b.end() - 3, b.end()), Bytes(raw, raw + 3));
}

TEST(BodyWriter, Refusals) {
  BodyWriter w;
  // A path of kMaxStoredPath bytes is accepted, and one byte more is refused.
  const std::string longest(kMaxStoredPath, 'p');
  EXPECT_EQ(w.AddData(ShortText(longest.data(), longest.size()), 0, "x", 1), WriteError::None);
  EXPECT_EQ(w.AddData(ShortText((longest + "q").data(), longest.size() + 1), 0, "x", 1),
            WriteError::PathTooLong);
  // An unpacked size of -1 is refused as too large.
  EXPECT_EQ(w.AddStream(ShortText("n", 1), 0, -1, "x", 1), WriteError::TooLarge);
  // This writer is built with a size argument 1000 below 0x7FFFFFFF. Adding a 200-byte stream to
  // it is expected to be refused as too large.
  BodyWriter nearLimit(size_t{0x7FFFFFFF} - 1000);
  EXPECT_EQ(nearLimit.AddStream(ShortText("n", 1), 0, 1, Bytes(200).data(), 200),
            WriteError::TooLarge);
  // The extra argument 10 passed to AddData makes compression fail, and the entry is refused.
  EXPECT_EQ(w.AddData(ShortText("z", 1), 0, "x", 1, 10), WriteError::CompressFailed);
  BodyWriter full;
  // The writer accepts exactly kMaxEntries empty streams. One more is refused, and the count at
  // offset 0 stays kMaxEntries.
  for (int i = 0; i < kMaxEntries; ++i)
    ASSERT_EQ(full.AddStream(ShortText("f", 1), 0, 0, "", 0), WriteError::None);
  EXPECT_EQ(full.AddStream(ShortText("f", 1), 0, 0, "", 0), WriteError::TooManyEntries);
  EXPECT_EQ(test::Get32(full.bytes(), 0), kMaxEntries);
}

// Whatever the stub's and the body's lengths, the image is a multiple of 8 long: zeros stand
// between the stub and the body, and the record's offsets point past them.
TEST(ProgramImage, AlignedAfterTheStub) {
  const Bytes body = test::MakeBody({{"C:\\A", "abc"}}).bytes;
  // Sixteen stub sizes cover each remainder modulo 8 twice.
  for (size_t stubSize = 0; stubSize < 16; ++stubSize) {
    SCOPED_TRACE("stub of " + std::to_string(stubSize) + " bytes");
    const Bytes stub(stubSize, 0x4D);
    SettingsTrailer t = test::EmptyTrailer();
    ASSERT_TRUE(StorePlainField(t, TrailerField::Title, ShortText("T", 1)));
    int32_t start = -1;
    const Bytes image = SelfContainedImage(stub.data(), stub.size(), body, t, &start);
    EXPECT_EQ(image.size() % 8, 0u);
    // The body starts after the stub with at most 7 zero bytes of padding. For example, a 5-byte
    // stub gives a start of 8.
    ASSERT_GE(start, static_cast<int32_t>(stubSize));
    ASSERT_LT(start, static_cast<int32_t>(stubSize + 8));
    EXPECT_EQ(Bytes(image.begin() + stubSize, image.begin() + start), Bytes(start - stubSize, 0));
    SettingsTrailer read;
    // The record occupies the last 644 bytes of the image.
    std::memcpy(&read, image.data() + image.size() - 644, 644);
    EXPECT_TRUE(HasArchiveMarker(read));
    EXPECT_EQ(Bytes(read.Marker + 8, read.Marker + 16), Bytes(8, 0)) << "marker filler";
    EXPECT_EQ(read.BodyStart, start);
    // BodyLast is size - 645, the byte just before the record. For an 800-byte image, the record
    // spans 156 to 799 and BodyLast is 155.
    EXPECT_EQ(read.BodyLast, static_cast<int32_t>(image.size() - 645));
    EXPECT_TRUE(PlainField(read, TrailerField::Title).Equals(ShortText("T", 1)));
    EXPECT_EQ(Bytes(image.begin() + start, image.end() - 644), body);

    // A side-file program has no body. Its record is the given one byte for byte, without the
    // marker, and the image is still padded to a multiple of 8 with fewer than 8 extra bytes.
    const Bytes side = SideFileProgram(stub.data(), stub.size(), t);
    EXPECT_EQ(side.size() % 8, 0u);
    EXPECT_LT(side.size(), stubSize + 644 + 8);
    std::memcpy(&read, side.data() + side.size() - 644, 644);
    EXPECT_FALSE(HasArchiveMarker(read));
    EXPECT_EQ(std::memcmp(&read, &t, 644), 0);
  }
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// Deflates data in pieces of at most kStreamPieceSize. Each piece gets up to kStreamWindow earlier
// bytes as its dictionary, writes the stream header only when at is 0, and finishes the stream
// only on the last piece. The do-while loop makes empty data still produce one piece, and
// therefore a complete stream.
Bytes Pieces(const Bytes& data, int level) {
  Bytes out;
  uint32_t adler = 1;
  size_t at = 0;
  do {
    const size_t n = std::min(data.size() - at, kStreamPieceSize);
    // The first piece has no earlier bytes, so its dictionary is empty.
    const size_t dict = std::min(at, kStreamWindow);
    EXPECT_TRUE(DeflatePiece(data.data() + at - dict, dict, data.data() + at, n, level, at == 0,
                             at + n == data.size(), out));
    // Each piece's Adler-32 starts from 1 and is combined with the running value. The result is
    // the checksum of every byte so far, which StreamTail appends.
    adler = adler32_combine(adler, adler32(1, data.data() + at, static_cast<uInt>(n)), n);
    at += n;
  } while (at < data.size());
  StreamTail(adler, out);
  return out;
}

// A file of one piece gives compress2's bytes; larger files one stream that inflates whole.
TEST(StreamPieces, OneStreamWhateverTheSize) {
  Bytes text;
  // The text grows to two pieces plus 5000 bytes, so the last cases span three pieces. The
  // multiplier varies the lines so that the text is not one line repeated.
  for (size_t i = 0; text.size() < kStreamPieceSize * 2 + 5000; ++i) {
    std::string line = "line " + std::to_string(i * 7919 % 1000) + " of the archive\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  struct Case {
    const char* label;
    size_t size;
    int level;
  } cases[] = {{"empty", 0, 9},
               {"small", 1000, 9},
               {"small level 0", 1000, 0},
               {"small level 1", 1000, 1},
               {"one piece exactly", kStreamPieceSize, 6},
               {"three pieces", text.size(), 9},
               {"three pieces stored", text.size(), 0}};
  for (const Case& c : cases) {
    const Bytes data(text.begin(), text.begin() + c.size);
    const Bytes stream = Pieces(data, c.level);
    // Data that fits in one piece must give exactly compress2's bytes at the same level.
    if (c.size <= kStreamPieceSize) {
      uLongf n = compressBound(static_cast<uLong>(data.size()));
      Bytes reference(n);
      ASSERT_EQ(compress2(reference.data(), &n, data.data(), data.size(), c.level), Z_OK);
      reference.resize(n);
      EXPECT_EQ(stream, reference) << c.label;
    }
    // One spare byte keeps the buffer non-empty for the empty case. The srcN check then shows that
    // uncompress2 consumed the whole stream and no bytes were left over.
    Bytes back(data.size() + 1);
    uLongf backN = back.size();
    uLong srcN = stream.size();
    ASSERT_EQ(uncompress2(back.data(), &backN, stream.data(), &srcN), Z_OK) << c.label;
    EXPECT_EQ(srcN, stream.size()) << c.label;
    back.resize(backN);
    EXPECT_EQ(back, data) << c.label;
  }
}

// The body written to a file as entries come equals the one built in memory.
TEST(BodyFileWriter, SameBytesAsBodyWriter) {
  test::TempDir dir;
  const std::string path = (dir.path / "body").string();
  const uint8_t a[] = {1, 2, 3, 4, 5}, b[] = {9};
  BodyWriter memory;
  ASSERT_EQ(memory.AddStream(ShortText("dir\\a", 5), 45000.5, 77, a, sizeof a), WriteError::None);
  ASSERT_EQ(memory.AddStream(ShortText("b", 1), 1.25, 3, b, sizeof b), WriteError::None);
  {
    // The inner scope ends the writer and closes the file before the file is read back. The 5-byte
    // stream is appended as 2 + 3 bytes and must still match the single AddStream, and Finish
    // returns the body's total size.
    File f;
    ASSERT_TRUE(f.CreateNew(path.c_str()));
    BodyFileWriter w(f, 1024);
    ASSERT_TRUE(w.Start());
    ASSERT_EQ(w.BeginEntry(ShortText("dir\\a", 5), 45000.5), WriteError::None);
    ASSERT_EQ(w.AppendStream(a, 2), WriteError::None);
    ASSERT_EQ(w.AppendStream(a + 2, 3), WriteError::None);
    ASSERT_EQ(w.EndEntry(77), WriteError::None);
    ASSERT_EQ(w.BeginEntry(ShortText("b", 1), 1.25), WriteError::None);
    ASSERT_EQ(w.AppendStream(b, 1), WriteError::None);
    ASSERT_EQ(w.EndEntry(3), WriteError::None);
    EXPECT_EQ(w.Finish(), static_cast<int64_t>(memory.bytes().size()));
  }
  const std::string file = test::ReadFile(path);
  EXPECT_EQ(Bytes(file.begin(), file.end()), memory.bytes());
  File f;
  ASSERT_TRUE(f.CreateNew((path + "2").c_str()));
  BodyFileWriter tooLong(f, 0);
  ASSERT_TRUE(tooLong.Start());
  // BodyFileWriter applies the same path limit as BodyWriter.
  const std::string longest(kMaxStoredPath + 1, 'p');
  EXPECT_EQ(tooLong.BeginEntry(ShortText(longest.data(), longest.size()), 0),
            WriteError::PathTooLong);
}

}  // namespace
}  // namespace lumo
