/*
 * Tests ReadFileTable and SumUnpackedSizes. The body head is a 32-bit count followed by a flag
 * byte, then 164-byte headers: the first comes right after the head, and each later one sits at
 * the previous header's NextHeader offset from the body start. One heap-allocated FileTable is
 * reused across a test's cases, so each case also shows what a new read leaves in count.
 */
#include "archive/file_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "archive_fixture.h"

namespace lumo {
namespace {

using test::Bytes;

// Reads a table from an in-memory body, with the body at offset 0 unless told otherwise.
Status Read(const Bytes& body, FileTable& table, int64_t bodyStart = 0) {
  MemoryReader reader(body.data(), body.size());
  return ReadFileTable(reader, bodyStart, table);
}

// Heads of bodies cut short, counts out of range, flags of any value.
TEST(ReadFileTable, HeadCases) {
  struct Case {
    const char* label;
    Bytes body;
    // Bytes {0xE9, 0x03} make the count 1001; it is refused even with no flag byte, and a count of
    // -1 succeeds with no entries.
    const char* error;  // null: success
    int count;
  } cases[] = {
      {"empty", {}, kNoFileCount, 0},
      {"3 bytes", {1, 0, 0}, kNoFileCount, 0},
      {"count only", {1, 0, 0, 0}, kNoMultiPartitionFlag, 0},
      {"count 1001", {0xE9, 0x03, 0, 0, 0}, kTooManyFiles, 0},
      {"count 1001, no flag", {0xE9, 0x03, 0, 0}, kTooManyFiles, 0},
      {"count 0", {0, 0, 0, 0, 0}, nullptr, 0},
      {"count -1", {0xFF, 0xFF, 0xFF, 0xFF, 7}, nullptr, 0},
      {"count 1, no header", {1, 0, 0, 0, 0}, kNoFileHeader, 1},
      {"count 1, 163 header bytes",
       [] {
         // One byte short of a 164-byte header.
         Bytes b(5 + 163);
         b[0] = 1;
         return b;
       }(),
       kNoFileHeader, 1},
  };
  auto table = std::make_unique<FileTable>();
  for (const Case& c : cases) {
    Status s = Read(c.body, *table);
    if (c.error)
      EXPECT_STREQ(s.text(), c.error) << c.label;
    else
      EXPECT_TRUE(s.ok()) << c.label << ": " << s.text();
    EXPECT_EQ(table->count, c.count) << c.label;
  }
}

TEST(ReadFileTable, FlagValueChangesNothing) {
  auto table = std::make_unique<FileTable>();
  for (uint8_t flag : {0, 1, 0xFF}) {
    test::Body body = test::MakeBody({{"C:\\a.txt", "x"}, {"C:\\b.txt", "yy"}});
    // Byte 4 is the flag that follows the 32-bit count.
    body.bytes[4] = flag;
    ASSERT_TRUE(Read(body.bytes, *table).ok());
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(table->entries[1].UnpackedSize(), 2);
  }
}

// 1000 headers are read; the walk follows NextHeader from BodyStart.
TEST(ReadFileTable, ExactlyAThousandAtAnOffset) {
  // The body starts at 50, so every NextHeader value is relative to 50, not to the image start.
  Bytes image(50, 0xAA);  // a stub before the body
  Bytes head(5);
  test::Put32(head, 0, 1000);
  image.insert(image.end(), head.begin(), head.end());
  for (int i = 0; i < 1000; ++i) {
    EntryHeader h = {};
    h.SetInt32(EntryHeader::kEntryNumber, i + 1);
    // Header i points at header i + 1: head size 5 plus (i + 1) times 164.
    h.SetInt32(EntryHeader::kNextHeader, static_cast<int32_t>(5 + (i + 1) * 164));
    image.insert(image.end(), h.bytes, h.bytes + 164);
  }
  auto table = std::make_unique<FileTable>();
  MemoryReader reader(image.data(), image.size());
  int64_t next = 0;
  ASSERT_TRUE(ReadFileTable(reader, 50, *table, &next).ok());
  EXPECT_EQ(table->count, 1000);
  EXPECT_EQ(table->entries[999].EntryNumber(), 1000);
  // 50 + 5 + 164000 = 164055, the offset just past the last header.
  EXPECT_EQ(next, 50 + 5 + 1000 * 164);
}

TEST(ReadFileTable, NextHeaderCases) {
  auto table = std::make_unique<FileTable>();
  test::Body body = test::MakeBody({{"a", "1"}, {"b", "2"}, {"c", "3"}});

  // Past the end: the following header's read comes short.
  test::Body past = body;
  past.Set(0, EntryHeader::kNextHeader, 1 << 20);
  EXPECT_STREQ(Read(past.bytes, *table).text(), kNoFileHeader);
  EXPECT_EQ(table->count, 2);

  // Negative: the seek fails, a read error too.
  test::Body negative = body;
  negative.Set(1, EntryHeader::kNextHeader, -100000);
  EXPECT_STREQ(Read(negative.bytes, *table).text(), kNoFileHeader);

  // The last header's NextHeader is never followed.
  test::Body lastWild = body;
  lastWild.Set(2, EntryHeader::kNextHeader, 1 << 30);
  EXPECT_TRUE(Read(lastWild.bytes, *table).ok());

  // Back to an earlier header: copies, and the walk still stops after N.
  test::Body loop = body;
  // Entry 1 points back to offset 5, header 0, so the third slot is read from there again.
  loop.Set(1, EntryHeader::kNextHeader, 5);
  ASSERT_TRUE(Read(loop.bytes, *table).ok());
  EXPECT_EQ(table->count, 3);
  EXPECT_EQ(std::memcmp(table->entries[2].bytes, table->entries[0].bytes, 164), 0);
}

TEST(SumUnpackedSizes, SmallAndBeyond32Bits) {
  auto table = std::make_unique<FileTable>();
  int32_t sizes[] = {100, 0, 23};
  for (int i = 0; i < 3; ++i) table->entries[i].SetInt32(EntryHeader::kUnpackedSize, sizes[i]);
  EXPECT_EQ(SumUnpackedSizes(*table, 3), 123);
  EXPECT_EQ(SumUnpackedSizes(*table, 0), 0);
  // A negative count sums to 0 and reads no slot.
  EXPECT_EQ(SumUnpackedSizes(*table, -5), 0);
  for (int i = 0; i < 3; ++i) table->entries[i].SetInt32(EntryHeader::kUnpackedSize, 2147483647);
  // 3 × 2147483647 = 6442450941 goes beyond 32 bits, so the sum is kept in 64 bits.
  EXPECT_EQ(SumUnpackedSizes(*table, 3), int64_t{3} * 2147483647);  // no wrap
}

}  // namespace
}  // namespace lumo
