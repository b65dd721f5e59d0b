// Layout 2: the head and directory reader, the path rules, and extraction with the one-thread
// rules (a failing entry stops the run; nothing outside the destination; nothing replaced).
#include <sys/stat.h>

#include "archive/layout2_extract.h"
#include "tests/archive/archive_fixture.h"

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

// The minimum piece size keeps multi-piece files small.
constexpr uint32_t kSmallPiece = kLayout2MinPiece;

// Same seeded generator as the encrypted tests, so a seed gives the same bytes every run.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937 random(seed);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>("abcdefgh \n"[random() % 10]);
  return s;
}

struct Run {
  Status status;
  RecordingHooks hooks;
};

// Reads the body from memory and extracts it into folder with jobs threads.
Status Extract(const ByteVector& body, const fs::path& folder, int jobs,
               RecordingHooks* seen = nullptr) {
  // Reads without a key, so an encrypted body stops here. The caller's hooks are used when given,
  // so it can inspect statuses and progress afterwards.
  MemoryReader reader(body.data(), body.size());
  auto archive = std::make_unique<Layout2Archive>();
  Status s = ReadLayout2(reader, 0, *archive);
  if (!s) return s;
  RecordingHooks own;
  RecordingHooks& hooks = seen ? *seen : own;
  hooks.folder = folder.string();
  PathText dest(folder.c_str());
  return ExtractLayout2(reader, 0, *archive, dest, hooks, jobs);
}

// Returns 0 and records a test failure when the time cannot be read.
uint64_t FileTimeOf(const fs::path& p) {
  uint64_t t = 0;
  EXPECT_TRUE(ModifiedFileTime(p.c_str(), t));
  return t;
}

TEST(Layout2, TreeRoundTripsOnAnyNumberOfThreads) {
  const uint64_t stamp = 132000000000000000ull;  // 2019-04-19
  // Covers an empty folder, a zero-length file, non-ASCII names, a file of three pieces plus 17
  // bytes, and one of exactly one piece.
  const std::vector<Layout2Item> items = {
      {"pkg", true, "", 0},
      {"pkg/bin", true, "", 0},
      {"pkg/bin/tool.exe", false, Pattern(3 * kSmallPiece + 17, 1), stamp},
      {"pkg/empty", true, "", 0},
      {"pkg/データ/日本語.txt", false, "こんにちは", stamp + 10000000},
      {"pkg/Привет/Ωμέγα 🎉.txt", false, Pattern(kSmallPiece, 2), stamp},
      {"pkg/zero.bin", false, "", stamp},
  };
  const ByteVector body = Layout2Body(items, {}, kSmallPiece);
  // The same body is extracted with 1, 2 and 4 threads, and every run must give identical files
  // and times.
  for (int jobs : {1, 2, 4}) {
    TempDir dir;
    RecordingHooks hooks;
    ASSERT_TRUE(Extract(body, dir.path, jobs, &hooks)) << jobs;
    for (const Layout2Item& item : items) {
      const fs::path p = dir.path / fs::u8path(item.path);
      if (item.folder) {
        EXPECT_TRUE(fs::is_directory(p)) << item.path;
        continue;
      }
      EXPECT_EQ(ReadFile(p), item.data) << item.path << " jobs " << jobs;
      EXPECT_EQ(FileTimeOf(p), item.modified) << item.path;
    }
    // Every entry shown in order, by its path inside the destination; progress ends at 100.
    ASSERT_EQ(hooks.statuses.size(), items.size());
    EXPECT_EQ(hooks.statuses[2], "pkg/bin/tool.exe");
    EXPECT_EQ(hooks.progress.back(), 100);
    // Progress may repeat values but never goes back.
    EXPECT_TRUE(std::is_sorted(hooks.progress.begin(), hooks.progress.end()));
  }
}

TEST(Layout2, FirstLayoutReaderRefusesTheBody) {
  // The reader for the first layout must refuse a layout 2 body with kTooManyFiles and leave its
  // table empty, so the two formats are never confused.
  const ByteVector body = Layout2Body({{"a.txt", false, "x", 0}});
  MemoryReader reader(body.data(), body.size());
  auto table = std::make_unique<FileTable>();
  const Status s = ReadFileTable(reader, 0, *table);
  EXPECT_STREQ(s.text(), kTooManyFiles);
  EXPECT_EQ(table->count, 0);
}

TEST(Layout2, PathRules) {
  struct Case {
    const char* label;
    std::string path;
    bool allowed;
  } cases[] = {
      {"plain", "a.txt", true},
      {"folders", "a/b/c.txt", true},
      {"unicode", "データ/Ωμέγα 🎉.txt", true},
      {"dots inside", "a..b/.hidden", true},
      {"device-like but longer", "CONSOLE/com10/LPT", true},
      {"parent", "../x", false},
      {"parent inside", "a/../../x", false},
      {"dot", "./a", false},
      {"absolute", "/etc/passwd", false},
      {"drive", "C:/x", false},
      {"drive relative", "C:x", false},
      {"backslash", "a\\..\\x", false},
      {"unc", "//server/share/x", false},
      {"stream", "a.txt:evil", false},
      {"empty element", "a//b", false},
      {"trailing slash", "a/", false},
      {"empty", "", false},
      {"trailing dot", "a./b", false},
      {"trailing space", "a/b ", false},
      {"device", "con", false},
      {"device with extension", "a/NUL.txt", false},
      {"port", "com1.tar.gz", false},
      {"superscript port", "LPT\xC2\xB9", false},
      {"control", "a\x01", false},
      {"star", "a*", false},
      {"overlong utf-8 slash", "a\xC0\xAF..", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"cut utf-8", "\xE3\x81", false},
  };
  // Each path is checked as raw bytes with its length, so the cut and overlong UTF-8 cases reach
  // the checker unchanged.
  for (const Case& c : cases)
    EXPECT_EQ(Layout2PathAllowed(reinterpret_cast<const uint8_t*>(c.path.data()), c.path.size()),
              c.allowed)
        << c.label;
}

// A hostile entry between two good ones: the first stands, the third never appears, nothing
// outside the destination is touched.
TEST(Layout2, RefusedPathFailsTheRunAtItsEntry) {
  // Each refused form sits between two good entries.
  for (const char* bad : {"../escaped.txt", "sub/../../escaped.txt", "/tmp/escaped.txt",
                          "C:/escaped.txt", "sub\\..\\..\\escaped.txt", "con.txt"}) {
    TempDir dir;
    fs::create_directory(dir.path / "dest");
    const ByteVector body = Layout2Body({{"first.txt", false, "one", 0},
                                         {bad, false, "evil", 0},
                                         {"third.txt", false, "three", 0}});
    // Extracts into a subfolder so any escape into dir.path would show. Only "dest" may exist
    // there, first.txt must be written, and third.txt never is.
    const Status s = Extract(body, dir.path / "dest", 2);
    EXPECT_FALSE(s) << bad;
    EXPECT_EQ(ReadFile(dir.path / "dest" / "first.txt"), "one") << bad;
    EXPECT_FALSE(fs::exists(dir.path / "dest" / "third.txt")) << bad;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"dest"}) << bad;
  }
}

TEST(Layout2, PlantedLinksAreNeverFollowed) {
  TempDir dir;
  fs::create_directories(dir.path / "outside");
  WriteFile(dir.path / "outside" / "keep.txt", std::string("keep"));
  fs::create_directories(dir.path / "dest");
  // Plants a folder link and a file link inside dest, both pointing outside it.
  fs::create_directory_symlink(dir.path / "outside", dir.path / "dest" / "bin");
  fs::create_symlink(dir.path / "outside" / "keep.txt", dir.path / "dest" / "file.txt");
  struct Case {
    const char* label;
    std::string path;
  } cases[] = {
      {"a link as a folder of the path", "bin/keep.txt"},
      {"a link as a folder entry", "bin"},
      {"a link at the file's own place", "file.txt"},
  };
  for (const Case& c : cases) {
    // Only the "bin" case is a folder entry; the other two are files with data.
    const bool folder = c.path == "bin";
    const ByteVector body = Layout2Body({{c.path, folder, folder ? "" : "evil", 0}});
    const Status s = Extract(body, dir.path / "dest", 1);
    EXPECT_FALSE(s) << c.label;
    // The failure text must mention "link". The outside folder must still hold only keep.txt with
    // its bytes, and the file link must remain a link.
    EXPECT_NE(std::string(s.text()).find("link"), std::string::npos) << c.label << s.text();
    EXPECT_EQ(ReadFile(dir.path / "outside" / "keep.txt"), "keep") << c.label;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "outside"), {}), 1) << c.label;
    EXPECT_TRUE(fs::is_symlink(dir.path / "dest" / "file.txt")) << c.label;
  }
}

// One changed byte in a piece: the file before stands, the damaged one keeps the existing file
// of its name, none after appears, no temporary file is left.
TEST(Layout2, DamagedPieceStopsTheRunLikeOneThread) {
  const std::vector<Layout2Item> items = {{"a.txt", false, Pattern(100, 3), 0},
                                          {"b.txt", false, Pattern(5 * kSmallPiece, 4), 0},
                                          {"c.txt", false, Pattern(100, 5), 0}};
  const ByteVector good = Layout2Body(items, {}, kSmallPiece);
  MemoryReader reader(good.data(), good.size());
  auto archive = std::make_unique<Layout2Archive>();
  ASSERT_TRUE(ReadLayout2(reader, 0, *archive));
  // Entry 1 is b.txt, which spans several pieces; each piece is damaged in turn.
  const Layout2Entry b = archive->directory.Entry(1);
  for (uint64_t piece = 0; piece < b.pieces; ++piece) {
    uint64_t at = b.offset;
    // A piece's offset is the entry offset plus the stored sizes of all earlier pieces.
    for (uint64_t k = 0; k < piece; ++k) at += b.StoredPiece(k);
    ByteVector bad = good;
    // Flips one bit in the middle of the chosen piece.
    bad[at + b.StoredPiece(piece) / 2] ^= 0x20;
    for (int jobs : {1, 3}) {
      TempDir dir;
      WriteFile(dir.path / "b.txt", std::string("existing"));
      EXPECT_FALSE(Extract(bad, dir.path, jobs)) << piece;
      EXPECT_EQ(ReadFile(dir.path / "a.txt"), items[0].data);
      EXPECT_EQ(ReadFile(dir.path / "b.txt"), "existing");
      // Only a.txt and b.txt may remain: c.txt never appears and no temporary file is left.
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.txt", "b.txt"})) << piece << " " << jobs;
    }
  }
}

// Offsets of the head's fields (docs/layout2.md).
constexpr size_t kVersionAt = 4, kFlagsAt = 6, kPieceAt = 12, kCountAt = 16, kDirSizeAt = 40;

// Copies the 8 bytes of v in host byte order at the given offset.
void Put64(ByteVector& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }
// Reads the 24-bit little-endian head size from bytes 8 to 10; for example, bytes 0x40 0x00 0x00
// give 64.
uint32_t HeadSize(const ByteVector& b) { return b[8] | b[9] << 8 | b[10] << 16; }
// Recomputes adler32 over the head up to its last 4 bytes and stores it there, so a changed field
// reaches the field checks instead of failing the checksum.
void Reseal(ByteVector& b) {
  const uint32_t n = HeadSize(b);
  const uint32_t sum = static_cast<uint32_t>(adler32(1, b.data(), n - 4));
  std::memcpy(b.data() + n - 4, &sum, 4);
}

TEST(Layout2, LyingHeadsAreRefused) {
  const ByteVector good = Layout2Body({{"d", true, "", 0}, {"d/a.txt", false, "abc", 0}});
  // Values no directory could hold (huge count or size) are refused with kLayout2Damaged;
  // plausible but wrong ones reach the directory and give kLayout2BadDirectory.
  struct Case {
    const char* label;
    void (*change)(ByteVector&);
    const char* error;
  } cases[] = {
      {"changed byte, check unchanged", [](ByteVector& b) { b[20] ^= 1; }, kLayout2Damaged},
      {"newer version", [](ByteVector& b) { b[kVersionAt] = 2, Reseal(b); }, kLayout2Newer},
      {"unknown flag", [](ByteVector& b) { b[kFlagsAt] = 2, Reseal(b); }, kLayout2Newer},
      {"encrypted without its record", [](ByteVector& b) { b[kFlagsAt] = 1, Reseal(b); },
       kLayout2Damaged},
      {"tiny pieces", [](ByteVector& b) { Put64(b, kPieceAt, 1), Reseal(b); }, kLayout2Damaged},
      {"more entries than records", [](ByteVector& b) { Put64(b, kCountAt, 3), Reseal(b); },
       kLayout2BadDirectory},
      {"fewer entries than records", [](ByteVector& b) { Put64(b, kCountAt, 1), Reseal(b); },
       kLayout2BadDirectory},
      {"huge count", [](ByteVector& b) { Put64(b, kCountAt, ~0ull), Reseal(b); }, kLayout2Damaged},
      {"directory size lies", [](ByteVector& b) { Put64(b, kDirSizeAt, 1000), Reseal(b); },
       kLayout2BadDirectory},
      {"huge directory", [](ByteVector& b) { Put64(b, kDirSizeAt, ~0ull), Reseal(b); },
       kLayout2Damaged},
  };
  for (const Case& c : cases) {
    ByteVector bad = good;
    c.change(bad);
    MemoryReader reader(bad.data(), bad.size());
    auto archive = std::make_unique<Layout2Archive>();
    // The exact error text is compared, so each lie must be caught by its own check.
    EXPECT_STREQ(ReadLayout2(reader, 0, *archive).text(), c.error) << c.label;
  }
}

// libarchive's way: the archive cut at every length reads or fails cleanly, and never extracts
// a wrong file.
TEST(Layout2, CutAtEveryLengthFailsCleanly) {
  const ByteVector good = Layout2Body(
      {{"d", true, "", 0}, {"d/a.txt", false, Pattern(2 * kSmallPiece, 6), 0}}, {}, kSmallPiece);
  // Every prefix shorter than the whole body, from 0 bytes up, must fail.
  for (size_t n = 0; n < good.size(); ++n) {
    const ByteVector cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    TempDir dir;
    EXPECT_FALSE(Extract(cut, dir.path, 2)) << n;
    EXPECT_FALSE(fs::exists(dir.path / "d" / "a.txt")) << n;
  }
}

// A directory whose file sizes, offsets or piece sizes point outside the data is refused.
TEST(Layout2, LyingDirectoriesAreRefused) {
  Layout2Head head;
  const ByteVector body =
      Layout2Body({{"a.txt", false, Pattern(kSmallPiece + 1, 7), 0}}, {}, kSmallPiece);
  MemoryReader reader(body.data(), body.size());
  ASSERT_TRUE(ReadLayout2Head(reader, 0, head));
  // The record: kind, reserved, path length, "a.txt", time, size, offset, two piece sizes.
  ByteVector dir = {0, 0, 5, 0, 'a', '.', 't', 'x', 't'};
  dir.resize(dir.size() + 8 + 8 + 8 + 8, 0);
  const size_t sizeAt = 9 + 8, offsetAt = sizeAt + 8, piecesAt = offsetAt + 8;
  auto make = [&](uint64_t size, uint64_t offset, uint32_t p0, uint32_t p1) {
    ByteVector d = dir;
    Put64(d, sizeAt, size);
    Put64(d, offsetAt, offset);
    std::memcpy(d.data() + piecesAt, &p0, 4);
    std::memcpy(d.data() + piecesAt + 4, &p1, 4);
    return d;
  };
  // File data starts right after the head, where Layout2Body put it.
  const uint64_t data = head.headSize;
  struct Case {
    const char* label;
    ByteVector bytes;
    bool ok;
  } cases[] = {
      {"as written", make(kSmallPiece + 1, data, 100, 20), true},
      {"pieces past the directory", make(kSmallPiece + 1, data, 100, 1u << 30), false},
      {"offset inside the head", make(kSmallPiece + 1, 4, 100, 20), false},
      {"size wants a third piece", make(2 * kSmallPiece + 1, data, 100, 20), false},
      {"huge size", make(~0ull, data, 100, 20), false},
      {"piece too small to be a stream", make(kSmallPiece + 1, data, 100, 2), false},
  };
  for (Case& c : cases) {
    // The directory is placed at the body's end, so data pieces must end before body.size(); the
    // entry count matches the single record.
    head.directorySize = c.bytes.size();
    head.directoryOffset = body.size();
    head.entryCount = 1;
    Layout2Directory d;
    EXPECT_EQ(static_cast<bool>(d.Parse(c.bytes.data(), c.bytes.size(), head)), c.ok) << c.label;
  }
}

}  // namespace
}  // namespace lumo::test
