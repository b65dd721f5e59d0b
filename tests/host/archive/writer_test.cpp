// The archive writer: the layout the reader walks, images 8-aligned after the stub, and what it
// refuses.
#include "archive/writer.h"

#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace lumo {
namespace {

using test::Bytes;

TEST(BodyWriter, EntriesFollowTheirHeaders) {
  BodyWriter w;
  // The timestamp passed here must come back unchanged from the header (checked below).
  ASSERT_EQ(w.AddData(ShortText("C:\\A.TXT", 8), 45000.25, "alpha", 5), WriteError::None);
  const uint8_t raw[] = {1, 2, 3};
  // The unpacked size 77 is given apart from the three raw bytes, which are stored exactly as
  // passed.
  ASSERT_EQ(w.AddStream(ShortText("B", 1), 1.5, 77, raw, sizeof raw), WriteError::None);
  const Bytes& b = w.bytes();
  // The body opens with a 32-bit entry count and a one-byte flag, so the first header sits at
  // offset 5.
  EXPECT_EQ(test::Get32(b, 0), 2);
  EXPECT_EQ(b[4], 0) << "multi-partition flag";
  ASSERT_EQ(w.placed().size(), 2u);
  EXPECT_EQ(w.placed()[0].header, 5u);
  EntryHeader h;
  // A header is 164 bytes; it is copied out because EntryHeader decodes its own byte array.
  std::memcpy(h.bytes, b.data() + 5, 164);
  EXPECT_EQ(h.EntryNumber(), 1);
  EXPECT_EQ(h.TimeStamp(), 45000.25);
  // The stream starts right after its header: 5 + 164 = 169.
  EXPECT_EQ(h.StreamFirst(), 5 + 164);
  // Headers chain: the next one starts one byte past the last byte of this entry's stream.
  EXPECT_EQ(h.NextHeader(), h.StreamLast() + 1);
  EXPECT_EQ(h.UnpackedSize(), 5);
  EXPECT_TRUE(h.StoredPath().Equals(ShortText("C:\\A.TXT", 8)));
  std::memcpy(h.bytes, b.data() + w.placed()[1].header, 164);
  // The second header is where the first entry's stream ends plus one, so the chain holds across
  // entries.
  EXPECT_EQ(w.placed()[1].header, static_cast<size_t>(w.placed()[0].streamLast + 1));
  EXPECT_EQ(h.EntryNumber(), 2);
  EXPECT_EQ(h.UnpackedSize(), 77);
  EXPECT_EQ(h.StreamLast(), static_cast<int32_t>(b.size() - 1)) << "the last stream ends the body";
  EXPECT_EQ(Bytes(b.end() - 3, b.end()), Bytes(raw, raw + 3));
}

TEST(BodyWriter, Refusals) {
  BodyWriter w;
  const std::string longest(kMaxStoredPath, 'p');
  // A path of exactly kMaxStoredPath is accepted; one byte more is refused.
  EXPECT_EQ(w.AddData(ShortText(longest.data(), longest.size()), 0, "x", 1), WriteError::None);
  EXPECT_EQ(w.AddData(ShortText((longest + "q").data(), longest.size() + 1), 0, "x", 1),
            WriteError::PathTooLong);
  // A negative unpacked size is refused as too large.
  EXPECT_EQ(w.AddStream(ShortText("n", 1), 0, -1, "x", 1), WriteError::TooLarge);
  BodyWriter nearLimit(size_t{0x7FFFFFFF} - 1000);
  EXPECT_EQ(nearLimit.AddStream(ShortText("n", 1), 0, 1, Bytes(200).data(), 200),
            WriteError::TooLarge);
  EXPECT_EQ(w.AddData(ShortText("z", 1), 0, "x", 1, 10), WriteError::CompressFailed);
  BodyWriter full;
  // Empty streams count as entries, so kMaxEntries of them fill the writer and the next is refused
  // while the count stays at kMaxEntries.
  for (int i = 0; i < kMaxEntries; ++i)
    ASSERT_EQ(full.AddStream(ShortText("f", 1), 0, 0, "", 0), WriteError::None);
  EXPECT_EQ(full.AddStream(ShortText("f", 1), 0, 0, "", 0), WriteError::TooManyEntries);
  EXPECT_EQ(test::Get32(full.bytes(), 0), kMaxEntries);
}

// Whatever the stub's and the body's lengths, the image is a multiple of 8 long: zeros stand
// between the stub and the body, and the record's offsets point past them.
TEST(ProgramImage, AlignedAfterTheStub) {
  const Bytes body = test::MakeBody({{"C:\\A", "abc"}}).bytes;
  // Stub lengths 0 to 15 cover every remainder modulo 8 twice.
  for (size_t stubSize = 0; stubSize < 16; ++stubSize) {
    SCOPED_TRACE("stub of " + std::to_string(stubSize) + " bytes");
    const Bytes stub(stubSize, 0x4D);
    SettingsTrailer t = test::EmptyTrailer();
    ASSERT_TRUE(StorePlainField(t, TrailerField::Title, ShortText("T", 1)));
    int32_t start = -1;
    const Bytes image = SelfContainedImage(stub.data(), stub.size(), body, t, &start);
    EXPECT_EQ(image.size() % 8, 0u);
    // The body starts within 8 bytes of the stub's end, and the bytes between are zeros.
    ASSERT_GE(start, static_cast<int32_t>(stubSize));
    ASSERT_LT(start, static_cast<int32_t>(stubSize + 8));
    EXPECT_EQ(Bytes(image.begin() + stubSize, image.begin() + start), Bytes(start - stubSize, 0));
    SettingsTrailer read;
    // The trailer is the image's last 644 bytes.
    std::memcpy(&read, image.data() + image.size() - 644, 644);
    EXPECT_TRUE(HasArchiveMarker(read));
    EXPECT_EQ(Bytes(read.Marker + 8, read.Marker + 16), Bytes(8, 0)) << "marker filler";
    EXPECT_EQ(read.BodyStart, start);
    // BodyLast is the inclusive index of the byte before the trailer: a 1000-byte image puts the
    // trailer at 356..999 and BodyLast at 355.
    EXPECT_EQ(read.BodyLast, static_cast<int32_t>(image.size() - 645));
    EXPECT_TRUE(PlainField(read, TrailerField::Title).Equals(ShortText("T", 1)));
    // The body is copied verbatim between its start and the trailer.
    EXPECT_EQ(Bytes(image.begin() + start, image.end() - 644), body);

    // The side-file program has no body: only the stub, padding under 8 bytes, and the trailer.
    const Bytes side = SideFileProgram(stub.data(), stub.size(), t);
    EXPECT_EQ(side.size() % 8, 0u);
    EXPECT_LT(side.size(), stubSize + 644 + 8);
    std::memcpy(&read, side.data() + side.size() - 644, 644);
    EXPECT_FALSE(HasArchiveMarker(read));
    // The trailer is written byte for byte as given, with no archive marker added.
    EXPECT_EQ(std::memcmp(&read, &t, 644), 0);
  }
}

}  // namespace
}  // namespace lumo
