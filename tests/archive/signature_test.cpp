// Signed programs: the settings record in front of an Authenticode certificate table, found by
// parsing the PE headers; every lie or cut in those headers leaves the reading as it was.
#include "archive/signature.h"

#include <gtest/gtest.h>

#include <functional>

#include "archive_fixture.h"

namespace lumo {
namespace {

using test::Bytes;

// A self-contained program on a PE stub, unsigned; the record ends the image.
Bytes Program(bool plus, bool marker = true) {
  SettingsTrailer t = test::EmptyTrailer();
  StorePlainField(t, TrailerField::Title, ShortText("Signed", 6));
  Bytes image = test::MakeProgram(test::PeStub(plus), test::MakeBody({{"a.txt", "abc"}}).bytes, t);
  if (!marker) std::memset(image.data() + image.size() - kTrailerSize, 0, 8);
  return image;
}

int64_t RecordEnd(const Bytes& image) {
  MemoryReader reader(image.data(), image.size());
  return SettingsRecordEnd(reader, reader.SeekEnd());
}

SettingsTrailer ReadFrom(const Bytes& image) {
  MemoryReader reader(image.data(), image.size());
  SettingsTrailer t;
  ReadSettingsTrailerFrom(reader, t);
  return t;
}

struct Layout {
  size_t recordEnd;  // where Program() put the end of its record
  size_t table;      // where the certificate table starts (or would)
};

enum class Found { Record, TableStart, FileEnd };

struct Case {
  std::string label;
  bool plus;
  size_t padding;
  std::function<void(Bytes&, const Layout&)> spoil;  // after signing
  Found found;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (bool plus : {false, true}) {
    const std::string kind = plus ? "PE32+" : "PE32";
    for (size_t pad = 0; pad <= 7; ++pad)
      cases.push_back(
          {kind + ", padding " + std::to_string(pad), plus, pad, nullptr, Found::Record});
    auto entry = test::SecurityEntryAt(plus);
    cases.push_back(
        {kind + ", table size beyond the file", plus, 0,
         [=](Bytes& b, const Layout&) { test::Put32(b, entry + 4, test::Get32(b, entry + 4) + 8); },
         Found::FileEnd});
    cases.push_back({kind + ", table offset beyond the file", plus, 0,
                     [=](Bytes& b, const Layout&) {
                       test::Put32(b, entry, static_cast<int32_t>(b.size() + 8));
                     },
                     Found::FileEnd});
    cases.push_back({kind + ", offset and size past 4 GB", plus, 0,
                     [=](Bytes& b, const Layout&) {
                       test::Put32(b, entry, -16);
                       test::Put32(b, entry + 4, static_cast<int32_t>(b.size() + 16));
                     },
                     Found::FileEnd});
    cases.push_back({kind + ", bytes appended after signing", plus, 0,
                     [](Bytes& b, const Layout&) { b.insert(b.end(), 8, 0); }, Found::FileEnd});
    cases.push_back({kind + ", table truncated", plus, 0,
                     [](Bytes& b, const Layout&) { b.resize(b.size() - 100); }, Found::FileEnd});
    cases.push_back({kind + ", empty table at the end", plus, 0,
                     [=](Bytes& b, const Layout&) {
                       test::Put32(b, entry, static_cast<int32_t>(b.size()));
                       test::Put32(b, entry + 4, 0);
                     },
                     Found::FileEnd});
    cases.push_back({kind + ", four data directories", plus, 0,
                     [=](Bytes& b, const Layout&) {
                       test::Put32(b, test::kPeHeaderAt + 24 + (plus ? 108 : 92), 4);
                     },
                     Found::FileEnd});
    // The headers are looked for in the first 651 bytes, where linkers put them.
    for (size_t at : {0x1D8, 0x1E0}) {
      cases.push_back({kind + ", PE header moved to " + std::to_string(at), plus, 0,
                       [=](Bytes& b, const Layout&) {
                         std::memmove(&b[at], &b[test::kPeHeaderAt], 24 + 240);
                         test::Put32(b, 0x3C, static_cast<int32_t>(at));
                       },
                       at + 24 + 152 <= 651 ? Found::Record : Found::FileEnd});
    }
    cases.push_back({kind + ", a non-zero byte in the padding", plus, 3,
                     [](Bytes& b, const Layout& l) { b[l.table - 2] = 1; }, Found::TableStart});
  }
  cases.push_back(
      {"not MZ", false, 0, [](Bytes& b, const Layout&) { b[0] = 'X'; }, Found::FileEnd});
  cases.push_back({"no PE signature", false, 0,
                   [](Bytes& b, const Layout&) { b[test::kPeHeaderAt + 2] = 'X'; },
                   Found::FileEnd});
  cases.push_back({"PE header beyond the file", false, 0,
                   [](Bytes& b, const Layout&) { test::Put32(b, 0x3C, 0x7FFFFFF0); },
                   Found::FileEnd});
  cases.push_back({"PE header at 4 GB - 1", false, 0,
                   [](Bytes& b, const Layout&) { test::Put32(b, 0x3C, -1); }, Found::FileEnd});
  cases.push_back(
      {"PE header in the last bytes", false, 0,
       [](Bytes& b, const Layout&) { test::Put32(b, 0x3C, static_cast<int32_t>(b.size() - 6)); },
       Found::FileEnd});
  cases.push_back({"unknown optional header kind", false, 0,
                   [](Bytes& b, const Layout&) { b[test::kPeHeaderAt + 24] = 0x07; },
                   Found::FileEnd});
  return cases;
}

TEST(SettingsRecordEnd, SignedAndLyingTables) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    Bytes image = Program(c.plus);
    const SettingsTrailer written = ReadFrom(image);
    ASSERT_TRUE(HasArchiveMarker(written));
    Layout l{image.size(), 0};
    l.table = test::SignPe(image, c.plus, c.padding);
    if (c.spoil) c.spoil(image, l);
    const size_t expected = c.found == Found::Record       ? l.recordEnd
                            : c.found == Found::TableStart ? l.table
                                                           : image.size();
    EXPECT_EQ(RecordEnd(image), static_cast<int64_t>(expected));
    SettingsTrailer t = ReadFrom(image);
    EXPECT_EQ(std::memcmp(&t, image.data() + expected - kTrailerSize, kTrailerSize), 0);
    // Only the record in front of an honest table is the program's own.
    EXPECT_EQ(std::memcmp(&t, &written, kTrailerSize) == 0, c.found == Found::Record);
  }
}

// Unsigned files are read from their end, PE or not.
TEST(SettingsRecordEnd, UnsignedFilesEndAtTheirEnd) {
  for (const Bytes& image :
       {Program(false), Program(true), Bytes(2000, 0x4D), Bytes{'M', 'Z'}, Bytes{}}) {
    EXPECT_EQ(RecordEnd(image), static_cast<int64_t>(image.size()));
  }
}

// A side-file program has no marker: its record is the one right in front of the table, which
// lumo-pack leaves unpadded; with padding the record is read shifted, as a signing tool made it.
TEST(SettingsRecordEnd, SideFileProgramWithoutMarker) {
  Bytes image = Program(true, false);
  const size_t recordEnd = image.size();
  size_t table = test::SignPe(image, true, 0);
  EXPECT_EQ(RecordEnd(image), static_cast<int64_t>(recordEnd));
  EXPECT_EQ(table, recordEnd);
  SettingsTrailer t = ReadFrom(image);
  EXPECT_FALSE(HasArchiveMarker(t));
  EXPECT_TRUE(PlainField(t, TrailerField::Title).Equals(ShortText("Signed", 6)));

  Bytes padded = Program(true, false);
  table = test::SignPe(padded, true, 3);
  EXPECT_EQ(RecordEnd(padded), static_cast<int64_t>(table)) << "no marker to find it by";
  EXPECT_FALSE(PlainField(ReadFrom(padded), TrailerField::Title).Equals(ShortText("Signed", 6)));
}

// A signed file without its record, or so small that no record fits before the table.
TEST(SettingsRecordEnd, TrailerCutOffBeforeSigning) {
  Bytes image = test::PeStub(false, 2048);
  size_t table = test::SignPe(image, false, 0);
  EXPECT_EQ(RecordEnd(image), static_cast<int64_t>(table));
  EXPECT_FALSE(HasArchiveMarker(ReadFrom(image)));

  // Fewer than 651 bytes before the table: no padding to look through.
  Bytes small = test::PeStub(false, 648);
  test::SignPe(small, false, 0);
  EXPECT_EQ(RecordEnd(small), 648);

  Bytes tiny = test::PeStub(false, 512);
  test::SignPe(tiny, false, 0);
  EXPECT_EQ(RecordEnd(tiny), 512);
  const SettingsTrailer t = ReadFrom(tiny), zeros = test::EmptyTrailer();
  EXPECT_EQ(std::memcmp(&t, &zeros, kTrailerSize), 0) << "too short: all zeros";
}

// The whole run over a signed program cut at every length: the program's own record is found
// only when the cut leaves the signed file or the unsigned one; every other cut gives the same
// clean error as an unsigned file would, and nothing reads outside the bytes.
TEST(SettingsRecordEnd, SignedProgramCutAtEveryLength) {
  Bytes signedImage = Program(false);
  const size_t unsignedSize = signedImage.size();
  test::SignPe(signedImage, false, 0, 400);
  for (size_t cut = 0; cut <= signedImage.size(); ++cut) {
    Bytes image(signedImage.begin(), signedImage.begin() + cut);
    MemoryReader reader(image.data(), image.size());
    SettingsTrailer t;
    ReadSettingsTrailerFrom(reader, t);
    const bool whole = cut == unsignedSize || cut == signedImage.size();
    ASSERT_EQ(HasArchiveMarker(t), whole) << "cut at " << cut;
    ArchiveSource source;
    OpenReaderSource(t, reader, source);
    test::RecordingHooks hooks;
    NullEntryTarget target;
    RunOptions options;
    options.reader = &reader;
    options.target = &target;
    Status s = ExtractionRunOn(t, source, hooks, options);
    ASSERT_EQ(s.ok(), whole) << "cut at " << cut << ": " << s.text();
    ASSERT_EQ(hooks.ends, 1) << "cut at " << cut;
  }
}

// Damaged signed programs on disk give the errors an unsigned program would give: without the
// marker the run looks for "setup.1" beside the program and fails with "Internal error".
TEST(SettingsRecordEnd, DamagedSignedProgramsFailAsToday) {
  struct Damage {
    const char* label;
    std::function<void(Bytes&)> spoil;
  } damages[] = {
      {"table that lies about its size",
       [](Bytes& b) { test::Put32(b, test::SecurityEntryAt(false) + 4, 1 << 20); }},
      {"truncated table", [](Bytes& b) { b.resize(b.size() - 10); }},
      {"trailer cut off",
       [](Bytes& b) {
         Bytes stub = test::PeStub(false, 2048);
         b = stub;
         test::SignPe(b, false, 0);
       }},
  };
  test::TempDir dir;
  std::string prog = (dir.path / "setup.exe").string();
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.label);
    Bytes image = Program(false);
    test::SignPe(image, false, 0);
    d.spoil(image);
    test::WriteFile(prog, image);
    SettingsTrailer t;
    ASSERT_TRUE(ReadSettingsTrailerAt(prog.c_str(), t).ok());
    EXPECT_FALSE(HasArchiveMarker(t));
    test::RecordingHooks hooks;
    RunOptions options;
    options.programPath = prog.c_str();
    EXPECT_STREQ(ExtractionRun(t, hooks, options).text(), kInternalError);
  }
}

// A signed side-file program finds its "setup.1" and its texts.
TEST(SettingsRecordEnd, SignedSideFileProgramExtracts) {
  test::TempDir dir;
  Bytes image = Program(false, false);
  test::SignPe(image, false, 0);
  std::string prog = (dir.path / "setup.exe").string();
  test::WriteFile(prog, image);
  test::WriteFile(dir.path / "setup.1", test::MakeBody({{"side.txt", "from the side"}}).bytes);
  SettingsTrailer t;
  ASSERT_TRUE(ReadSettingsTrailerAt(prog.c_str(), t).ok());
  EXPECT_TRUE(PlainField(t, TrailerField::Title).Equals(ShortText("Signed", 6)));
  std::filesystem::create_directory(dir.path / "out");
  test::RecordingHooks hooks;
  hooks.folder = (dir.path / "out").string();
  RunOptions options;
  options.programPath = prog.c_str();
  ASSERT_TRUE(ExtractionRun(t, hooks, options).ok());
  EXPECT_EQ(test::ReadFile(dir.path / "out" / "side.txt"), "from the side");
}

// A stub with one section that ends the image; unstripped, its symbols and their strings follow.
Bytes SectionStub(bool plus, size_t size, size_t symbols = 0) {
  Bytes b = test::PeStub(plus, size);
  const size_t table = test::kPeHeaderAt + 24 + (plus ? 240 : 224);
  b[test::kPeHeaderAt + 6] = 1;                                    // one section
  test::Put32(b, table + 16, static_cast<int32_t>(size - 0x200));  // raw data size
  test::Put32(b, table + 20, 0x200);                               // and offset
  if (symbols) {
    test::Put32(b, test::kPeHeaderAt + 12, static_cast<int32_t>(size));
    test::Put32(b, test::kPeHeaderAt + 16, static_cast<int32_t>(symbols));
    b.resize(size + 18 * symbols + 10, 0x33);
    test::Put32(b, size + 18 * symbols, 10);  // the string table's length, its own 4 included
  }
  return b;
}

Bytes SideHalf(const Bytes& stub) {
  SettingsTrailer t = test::EmptyTrailer();
  StorePlainField(t, TrailerField::Title, ShortText("Half", 4));
  return SideFileProgram(stub.data(), stub.size(), t);
}

Bytes Cut(Bytes image, size_t size) {
  image.resize(size);
  return image;
}

bool Whole(const Bytes& image) {
  MemoryReader reader(image.data(), image.size());
  return IsWholeProgramHalf(reader);
}

TEST(ProgramImageEnd, SectionsSymbolsAndCuts) {
  struct Case {
    const char* label;
    Bytes image;
    int64_t end;
  } cases[] = {
      {"PE32, one section", SectionStub(false, 3000), 3000},
      {"PE32+, one section", SectionStub(true, 3001), 3001},
      {"unstripped: symbols and strings", SectionStub(false, 3000, 5), 3000 + 90 + 10},
      {"no sections: not measured", test::PeStub(false, 3000), -1},
      {"not MZ", Bytes(3000, 'X'), -1},
      {"headers cut off", Cut(SectionStub(false, 3000), 0x100), 0x101},
      {"string table cut off", Cut(SectionStub(false, 3000, 5), 3050), 3000 + 90 + 4},
  };
  for (const Case& c : cases) {
    MemoryReader reader(c.image.data(), c.image.size());
    EXPECT_EQ(ProgramImageEnd(reader, reader.SeekEnd()), c.end) << c.label;
  }
}

// A self-contained program cut short has lost its record: what is left is whole as a program
// half only when it happens to have the length of its image, padding and a record.
TEST(IsWholeProgramHalf, ASelfContainedProgramCutAtEveryLength) {
  for (bool plus : {false, true}) {
    const Bytes stub = SectionStub(plus, 2600);
    const Bytes program = test::MakeProgram(
        stub, test::MakeBody({{"a.txt", std::string(900, 'a')}}).bytes, test::EmptyTrailer());
    for (size_t cut = 0; cut < program.size(); ++cut) {
      Bytes image(program.begin(), program.begin() + cut);
      const size_t padding = cut - stub.size() - kTrailerSize;  // wraps below the record
      const bool shaped = padding == 0 || (padding <= 7 && cut % 8 == 0);
      ASSERT_EQ(Whole(image), shaped || cut < 2) << "cut at " << cut;
    }
  }
}

TEST(IsWholeProgramHalf, SideHalvesSignedUnstrippedAndDamaged) {
  Bytes signedHalf = SideHalf(SectionStub(false, 2601));
  test::SignPe(signedHalf, false, 0);
  Bytes appended = SideHalf(SectionStub(false, 2600));
  appended.insert(appended.end(), 8, 0);
  const Bytes whole = SideHalf(SectionStub(false, 2600));
  struct Case {
    const char* label;
    Bytes image;
    bool whole;
  } cases[] = {
      {"unsigned", whole, true},
      {"padded to 8", SideHalf(SectionStub(true, 2601)), true},
      {"unstripped", SideHalf(SectionStub(false, 2600, 7)), true},
      {"signed", signedHalf, true},
      {"record cut short", Cut(whole, whole.size() - 1), false},
      {"bare stub, no record", SectionStub(false, 2600), false},
      {"bytes appended", appended, false},
      {"stub without sections: not judged", SideHalf(test::PeStub(false, 2600)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(Whole(c.image), c.whole) << c.label;

  // On disk: the damaged program says so and its record is not used.
  test::TempDir dir;
  const std::string prog = (dir.path / "setup.exe").string();
  test::WriteFile(prog, Cut(whole, whole.size() - 100));
  SettingsTrailer t;
  EXPECT_STREQ(ReadSettingsTrailerAt(prog.c_str(), t).text(), kDamagedProgram);
  const SettingsTrailer zeros = test::EmptyTrailer();
  EXPECT_EQ(std::memcmp(&t, &zeros, kTrailerSize), 0);
  test::WriteFile(prog, whole);
  ASSERT_TRUE(ReadSettingsTrailerAt(prog.c_str(), t).ok());
  EXPECT_TRUE(PlainField(t, TrailerField::Title).Equals(ShortText("Half", 4)));
}

}  // namespace
}  // namespace lumo
