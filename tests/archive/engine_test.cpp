/*
 * Tests the extraction engine from bodies that the fixture builds. Some run from memory through
 * RunBody into a collecting or failing target. Others are written as a program file on disk, with
 * the trailer read back from that file, and run through ExtractionRun. The memory tests check
 * progress percents, write sizes, read ranges and name decoding. The EngineFiles fixture checks
 * what lands in its out folder: an existing target keeps its content on every failure, and no
 * temporary file is left behind. Failure causes are compared as text through CauseOf, and most
 * runs also check that exactly one end request was made.
 */
#include "archive/extraction.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>

#include "archive_fixture.h"

namespace lumo {
namespace {

using test::Body;
using test::Bytes;
using test::Entry;

// Runs a bare body from memory into a collecting target.
Status RunBody(const Bytes& body, test::RecordingHooks& hooks, EntryTarget& target) {
  // The reader and target are plain pointers to objects in this frame and to the caller's target,
  // so the options are only good for this one call.
  MemoryReader reader(body.data(), body.size());
  RunOptions options;
  options.reader = &reader;
  options.target = &target;
  return ExtractionRun(test::EmptyTrailer(), hooks, options);
}

// A failure's cause in words, with the system's own words for its error.
std::string CauseOf(const Status& s) {
  // Stays empty when the status carries no system error code, so Cause then gets an empty string
  // for the system's words.
  char system[256] = "";
  if (s.SystemError()) SystemErrorText(s.SystemError(), system, sizeof system);
  // Four path capacities leave room for a cause that names a full path and also carries the
  // system's text.
  char out[4 * PathText::kCapacity];
  s.Cause(out, sizeof out, system);
  return out;
}

// Deterministic letters 'a' to 'g' from a linear congruential step, so equal arguments always give
// equal strings to compare against; a different seed gives a different sequence.
std::string Pattern(size_t n, uint32_t seed = 1) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>('a' + (seed >> 16) % 7);
  }
  return s;
}

// Each shown value is the bytes written so far over the total of all unpacked sizes; the halves in
// the first case land on the even neighbour; {1, 2} gives 1/3 = 33.3, shown as 33.
TEST(Progress, PercentAfterEachEntry) {
  struct Case {
    std::vector<size_t> sizes;
    std::vector<int> shown;
  } cases[] = {
      {{1, 2, 2, 3}, {12, 38, 62, 100}},  // 12.5 -> 12, 37.5 -> 38, 62.5 -> 62
      {{1, 2}, {33, 100}},
      {{0, 5}, {100}},  // an empty entry writes nothing and shows nothing
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries;
    // Names repeat when sizes repeat (two "C:\F2"), which the collecting target accepts because it
    // only records paths in order.
    for (size_t n : c.sizes) entries.push_back({"C:\\F" + std::to_string(n), std::string(n, 'x')});
    test::RecordingHooks hooks;
    test::CollectingTarget target;
    ASSERT_TRUE(RunBody(test::MakeBody(entries).bytes, hooks, target).ok());
    EXPECT_EQ(hooks.progress, c.shown);
  }
}

// ProgressPercent called directly: 1/200 = 0.5 shows 0 and 3/200 = 1.5 shows 2 (halves go to the
// even value), a zero total shows 0 rather than dividing, and operands beyond 32 bits still give
// 75 when their ratio is in range.
TEST(Progress, PercentRounding) {
  struct Case {
    int64_t running, grand;
    int percent;
  } cases[] = {
      {1, 8, 12},
      {3, 8, 38},
      {5, 8, 62},
      {1, 200, 0},
      {3, 200, 2},
      {5, 0, 0},
      {0, 0, 0},
      {7, 7, 100},
      {int64_t{3} << 32, int64_t{4} << 32, 75},
      {int64_t{1} << 40, 1, 0},  // outside the 32-bit range
  };
  for (const Case& c : cases) {
    ProgressState p{c.running, c.grand};
    EXPECT_EQ(ProgressPercent(p), c.percent) << c.running << "/" << c.grand;
  }
}

// Data reaches the target in 4096-byte writes, with the remainder last: 10000 = 4096 + 4096 +
// 1808, and 4097 = 4096 + 1.
TEST(InflateEntry, WriteSizes) {
  struct Case {
    size_t size;
    std::vector<size_t> writes;
  } cases[] = {
      {10000, {4096, 4096, 1808}},
      {4096, {4096}},
      {4097, {4096, 1}},
      {1, {1}},
      {0, {}},
      {200000, {}},  // many chunks and more than one 64 KB read
  };
  for (const Case& c : cases) {
    std::string data = Pattern(c.size);
    test::RecordingHooks hooks;
    test::CollectingTarget target;
    ASSERT_TRUE(RunBody(test::MakeBody({{"x", data}}).bytes, hooks, target).ok()) << c.size;
    // The 200000 case lists no writes, so only its data and progress count are checked; a size of
    // 0 must give no write at all.
    if (!c.writes.empty() || c.size == 0) {
      EXPECT_EQ(target.writes, c.writes) << c.size;
    }
    EXPECT_EQ(target.data, data);
    EXPECT_EQ(hooks.progress.size(), target.writes.size()) << "one progress step per write";
    EXPECT_EQ(hooks.ends, 1);
    EXPECT_EQ(hooks.completions, 1);
  }
}

// Reads stay inside the entry's range and take at most 65,536 bytes each.
class WatchingReader final : public ArchiveReader {
 public:
  // Wraps a MemoryReader over the same bytes and forwards every call, recording each Read as
  // (position, requested length).
  WatchingReader(const Bytes& b) : inner_(b.data(), b.size()) {}
  bool Seek(int64_t p) override { return inner_.Seek(p); }
  int64_t SeekEnd() override { return inner_.SeekEnd(); }
  int64_t Tell() override { return inner_.Tell(); }
  int64_t Read(void* buffer, size_t n) override {
    // The position is taken before forwarding, because the inner read moves it.
    int64_t at = inner_.Tell();
    reads.push_back({at, static_cast<int64_t>(n)});
    return inner_.Read(buffer, n);
  }
  void Close() override {}
  std::vector<std::pair<int64_t, int64_t>> reads;

 private:
  MemoryReader inner_;
};

// The high bytes of a linear congruential sequence compress poorly, so the stream needs several
// reads; at least three are asserted below.
TEST(InflateEntry, ReadsBoundedByRange) {
  std::string random(150000, 0);
  uint32_t s = 7;
  for (char& c : random) c = static_cast<char>((s = s * 1664525u + 1013904223u) >> 24);
  Body body = test::MakeBody({{"a", random}, {"b", "tail"}});
  WatchingReader reader(body.bytes);
  test::CollectingTarget target;
  EntryHeader h;
  // Entry 0's 164 header bytes are copied straight from the body, so InflateEntry is tested
  // without reading a file table.
  std::memcpy(h.bytes, body.bytes.data() + body.headerAt[0], 164);
  ASSERT_TRUE(InflateEntry(reader, 0, h, target, nullptr, nullptr).ok());
  EXPECT_EQ(target.data, random);
  ASSERT_GE(reader.reads.size(), 3u);
  for (auto [at, n] : reader.reads) {
    EXPECT_LE(n, 65536);
    EXPECT_GE(at, h.StreamFirst());
    // at + n - 1 is the last byte asked for; a read that reached into entry "b" or past StreamLast
    // would fail here.
    EXPECT_LE(at + n - 1, h.StreamLast());
  }
}

// A stored-path length byte above 103 is cut to 103: no character from beyond the path field.
TEST(ExtractAllEntries, StoredPathLengthCutTo103) {
  // "C:\" plus 100 characters makes exactly 103, filling the path field.
  std::string path = "C:\\" + std::string(100, 'n');
  ASSERT_EQ(path.size(), 103u);
  Body body = test::MakeBody({{path, "data"}});
  // The stored length is forced to 255; the result must still be the 100-character name under the
  // folder, with "C:\" cut as usual.
  body.bytes[body.headerAt[0] + EntryHeader::kStoredPath] = 255;
  test::RecordingHooks hooks;
  hooks.folder = "out";
  test::CollectingTarget target;
  ASSERT_TRUE(RunBody(body.bytes, hooks, target).ok());
  ASSERT_EQ(target.paths.size(), 1u);
  EXPECT_EQ(target.paths[0], "out/" + std::string(100, 'n'));
  EXPECT_EQ(target.data, "data");
}

// Binds the code page at compile time, so a plain function pointer of type NameDecoder can decode
// in that page.
template <unsigned CodePage>
bool DecodeIn(const uint8_t* bytes, size_t n, PathText& out) {
  return CodePageToPath(CodePage, bytes, n, out);
}

// The stored path is decoded whole, then cut: 0x5C is also a second byte in double-byte code
// pages, so a byte-wise cut would lose the start of the name or all of it.
TEST(EntryName, DecodedBeforeTheNameIsCut) {
  struct Case {
    const char* label;
    NameDecoder decode;
    std::string stored;
    std::string name;  // UTF-8
  };
  const Case cases[] = {
      {"932: C:\\データ\\ソフト.txt", DecodeIn<932>,
       "C:\\\x83\x66\x81\x5B\x83\x5E\\\x83\x5C\x83\x74\x83\x67.txt",
       "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.txt"},
      {"932: a name ending in \xE3\x82\xBD (83 5C)", DecodeIn<932>, "C:\\x\\\x83\x5C",
       "\xE3\x82\xBD"},
      {"936: \xE4\xB9\x97 (81 5C)", DecodeIn<936>, "C:\\a\\\x81\x5C.txt", "\xE4\xB9\x97.txt"},
      {"949: \xED\x8C\x8C\xEC\x9D\xBC.txt", DecodeIn<949>,
       "C:\\\xC7\xD1\xB1\xDB\\\xC6\xC4\xC0\xCF.txt", "\xED\x8C\x8C\xEC\x9D\xBC.txt"},
      {"950: \xE8\xA8\xB1 (B3 5C)", DecodeIn<950>, "D:\\\xB3\x5C", "\xE8\xA8\xB1"},
      {"1252: caf\xC3\xA9", AnsiToPath, "C:\\dir\\caf\xE9.txt", "caf\xC3\xA9.txt"},
      {"slash and colon cut too", AnsiToPath, "a/b:c.txt", "c.txt"},
      {"no folder", AnsiToPath, "plain.txt", "plain.txt"},
      {"ends in a backslash: empty name", AnsiToPath, "C:\\dir\\", ""},
  };
  for (const Case& c : cases) {
    PathText name;
    // EntryName gets the stored bytes and a decoder and cuts after the last backslash, slash or
    // colon; it returns false only for input that does not decode.
    ASSERT_TRUE(EntryName(ShortText(c.stored.data(), c.stored.size()), c.decode, name)) << c.label;
    EXPECT_EQ(std::string(name.c_str()), c.name) << c.label;
  }
  // A trailing backslash succeeds with an empty name, but a zero byte or a lone lead byte with no
  // second byte fails.
  PathText name;
  const char zero[] = {'a', 0, 'b'};
  EXPECT_FALSE(EntryName(ShortText(zero, 3), AnsiToPath, name)) << "a zero byte";
  EXPECT_FALSE(EntryName(ShortText("\x83", 1), DecodeIn<932>, name)) << "a lead byte alone";
}

// The same through a whole run: the status line and the target carry the whole name.
TEST(ExtractAllEntries, DoubleByteNamesKeepTheirFirstCharacter) {
  // The same stored bytes as the first two cases above, now decoded in code page 932 through
  // options.decode.
  Body body = test::MakeBody({{"C:\\\x83\x66\x81\x5B\x83\x5E\\\x83\x5C\x83\x74\x83\x67.txt", "1"},
                              {"C:\\x\\\x83\x5C", "2"}});
  test::RecordingHooks hooks;
  hooks.folder = "out";
  test::CollectingTarget target;
  MemoryReader reader(body.bytes.data(), body.bytes.size());
  RunOptions options;
  options.reader = &reader;
  options.target = &target;
  options.decode = DecodeIn<932>;
  ASSERT_TRUE(ExtractionRun(test::EmptyTrailer(), hooks, options).ok());
  ASSERT_EQ(target.paths.size(), 2u);
  EXPECT_EQ(target.paths[0], "out/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.txt");
  EXPECT_EQ(target.paths[1], "out/\xE3\x82\xBD");
  // The collecting target appends every entry's data in order, so "12" means both entries were
  // written, in order.
  EXPECT_EQ(target.data, "12");
}

// Open and Finish succeed but every Write fails, and each Discard is counted.
class FailingWrites final : public EntryTarget {
 public:
  Status Open(const PathChar*) override { return Status::Ok(); }
  bool Write(const void*, size_t) override { return false; }
  Status Finish() override { return Status::Ok(); }
  void Discard() override { ++discards; }
  int discards = 0;
};

// The write failure becomes the disk-full status; the target is discarded once and the run ends
// once, but no completion follows.
TEST(ExtractionRun, DiskFull) {
  test::RecordingHooks hooks;
  FailingWrites target;
  Status s = RunBody(test::MakeBody({{"a", "abc"}}).bytes, hooks, target);
  EXPECT_STREQ(s.text(), "Your disk is probably full !");
  EXPECT_EQ(s.kind(), ErrorKind::DiskFull);
  EXPECT_EQ(target.discards, 1);
  EXPECT_EQ(hooks.ends, 1);
  EXPECT_EQ(hooks.completions, 0);
}

// Files on disk, run as the program would: a self-contained program file, or "setup.1".
class EngineFiles : public ::testing::Test {
 protected:
  // Members initialise in declaration order, so dir must come before out and prog, which are built
  // from dir.path.
  test::TempDir dir;
  std::filesystem::path out = dir.path / "out";
  std::filesystem::path prog = dir.path / "prog.exe";
  test::RecordingHooks hooks;

  void SetUp() override {
    std::filesystem::create_directory(out);
    // The run writes into out, which SetUp creates before any test body runs.
    hooks.folder = out.string();
  }
  // The program is a 1024-byte stub, then the body, then an empty trailer. The trailer is read
  // back from the file, and only programPath is set, so the engine opens the file itself; a failed
  // trailer read is returned as it is.
  Status RunProgram(const Bytes& body) {
    test::WriteFile(prog, test::MakeProgram(Bytes(1024, 0x4D), body, test::EmptyTrailer()));
    RunOptions options;
    options.programPath = prog.c_str();
    SettingsTrailer trailer;
    Status s = ReadSettingsTrailerAt(prog.c_str(), trailer);
    if (!s) return s;
    return ExtractionRun(trailer, hooks, options);
  }
  // Sorted, because a directory iterator gives no defined order.
  std::vector<std::string> OutNames() {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(out))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(EngineFiles, ExtractsNamePartsIntoFolder) {
  for (std::string folder : {out.string(), out.string() + "/"}) {
    // The hooks accumulate statuses and counts, so each folder form starts from fresh ones.
    hooks = {};
    hooks.folder = folder;
    // A file already at a target's name is replaced by the entry's data.
    test::WriteFile(out / "NAME.TXT", std::string("old content, replaced without a question"));
    // Drive letters, drive-relative colons, backslash folders and forward-slash folders are all
    // dropped, so every entry lands directly in out under its last name part.
    Body body = test::MakeBody({{"C:\\DIR\\SUB\\NAME.TXT", "first"},
                                {"D:ONLY.BIN", std::string(5000, '\0')},
                                {"x/y/empty", ""},
                                {"plain", Pattern(9000)}});
    ASSERT_TRUE(RunProgram(body.bytes).ok()) << folder;
    EXPECT_EQ(test::ReadFile(out / "NAME.TXT"), "first");
    EXPECT_EQ(test::ReadFile(out / "ONLY.BIN"), std::string(5000, '\0'));
    EXPECT_TRUE(std::filesystem::is_regular_file(out / "empty"));
    EXPECT_EQ(std::filesystem::file_size(out / "empty"), 0u);
    EXPECT_EQ(test::ReadFile(out / "plain"), Pattern(9000));
    EXPECT_EQ(hooks.statuses, (std::vector<std::string>{"NAME.TXT", "ONLY.BIN", "empty", "plain"}));
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"NAME.TXT", "ONLY.BIN", "empty", "plain"}));
    EXPECT_EQ(hooks.completions, 1);
    EXPECT_EQ(hooks.ends, 1);
    EXPECT_EQ(hooks.progress.back(), 100);
  }
}

// Temporary names carry random bits: no one can plant the names a run will take, and what
// stands at a name (a folder, a file) only means another try.
TEST_F(EngineFiles, TemporaryNamesAreUnpredictableAndNeverBlocked) {
  // Folders are planted at names a simple counter would produce, one in upper case, so a name
  // taken without random bits would collide with them.
  for (const char* planted : {"~lumo000.tmp", "~lumo001.tmp", "~lumo002.tmp", "~LUMO003.TMP"})
    std::filesystem::create_directory(out / planted);
  std::set<std::string> names;
  std::string folder = out.string() + "/";
  for (int i = 0; i < 8; ++i) {
    FileEntryTarget target;
    // Each temporary is created in the folder, completed, and its path released into temp, so it
    // stays on disk until the remove below.
    ASSERT_TRUE(target.CreateTemp(folder.c_str()));
    PathText temp;
    ASSERT_TRUE(target.Complete());
    target.ReleaseTemp(temp);
    std::string name = std::filesystem::path(temp.c_str()).filename().string();
    EXPECT_EQ(name.size(), 20u) << name;
    EXPECT_EQ(name.rfind("~lumo000", 0), 0u) << name;
    names.insert(name);
    // Removing it keeps the next iteration's folder as it was, with only the planted folders.
    std::filesystem::remove(temp.c_str());
  }
  EXPECT_EQ(names.size(), 8u) << "the same name twice";
  // A full run still succeeds beside the planted folders.
  ASSERT_TRUE(RunProgram(test::MakeBody({{"C:\\A\\ONE.TXT", "one"}}).bytes).ok());
  EXPECT_EQ(test::ReadFile(out / "ONE.TXT"), "one");
}

TEST_F(EngineFiles, EmptyFolderMeansCurrentFolder) {
  hooks.folder = "";
  auto was = std::filesystem::current_path();
  std::filesystem::current_path(out);
  Status s = RunProgram(test::MakeBody({{"C:\\A\\HERE.TXT", "here"}}).bytes);
  // The working folder is restored before any assertion can stop the test, so later tests do not
  // run inside out.
  std::filesystem::current_path(was);
  ASSERT_TRUE(s.ok()) << s.text();
  EXPECT_EQ(test::ReadFile(out / "HERE.TXT"), "here");
}

TEST_F(EngineFiles, SideFileBesideProgram) {
  test::WriteFile(prog, Bytes(2000, 0x4D));  // no marker in its last 644 bytes
  // The body goes into "setup.1" beside the program, and the run is given only the program's path
  // and an empty trailer.
  test::WriteFile(dir.path / "setup.1", test::MakeBody({{"C:\\S.TXT", "side"}}).bytes);
  RunOptions options;
  options.programPath = prog.c_str();
  ASSERT_TRUE(ExtractionRun(test::EmptyTrailer(), hooks, options).ok());
  EXPECT_EQ(test::ReadFile(out / "S.TXT"), "side");
}

// A real write failure (the file size limit stands in for a full disk), whether it comes while
// the entry is written or when its last batch goes out: the disk-full error, the old file kept.
TEST_F(EngineFiles, WriteFailureKeepsExistingTarget) {
  // With the limit at 65536 + 4096 = 69632 bytes, 300000 bytes overflow while the entry is still
  // written, and 70000 bytes overflow by 368 only at the end.
  for (size_t size : {size_t{300000}, size_t{70000}}) {
    const std::string old = "the user's own file";
    test::WriteFile(out / "BIG.BIN", old);
    hooks = {};
    hooks.folder = out.string();
    // The current limit is saved so that it can be restored after the run.
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    Body body = test::MakeBody({{"BIG.BIN", Pattern(size, 7)}});
    test::WriteFile(prog, test::MakeProgram(Bytes(1024, 0x4D), body.bytes, test::EmptyTrailer()));
    // With SIGXFSZ ignored, crossing the size limit makes the write fail with EFBIG instead of
    // ending the process.
    auto handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = was;
    limited.rlim_cur = 65536 + 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    RunOptions options;
    options.programPath = prog.c_str();
    SettingsTrailer trailer;
    Status s = ReadSettingsTrailerAt(prog.c_str(), trailer);
    if (s) s = ExtractionRun(trailer, hooks, options);
    // The limit and the handler are restored before the checks, so the rest of the suite runs
    // unlimited.
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, handler);
    EXPECT_STREQ(s.text(), "Your disk is probably full !") << size;
    EXPECT_EQ(CauseOf(s), (out / "BIG.BIN").string() + ": File too large (system error " +
                              std::to_string(EFBIG) + ")")
        << size;
    EXPECT_EQ(test::ReadFile(out / "BIG.BIN"), old) << size;
    // Only BIG.BIN remains: the partly written temporary was removed.
    EXPECT_EQ(OutNames(), std::vector<std::string>{"BIG.BIN"}) << size;
    EXPECT_EQ(hooks.ends, 1);
  }
}

// Every failing stream leaves an existing target as it was and no temporary file behind.
TEST_F(EngineFiles, FailedStreamsKeepExistingTarget) {
  // 20000 bytes give entry 1 a stream long enough for the damage 30 bytes before its end.
  const std::string big = Pattern(20000, 3);
  // The cause says what zlib said.
  const char* cutShort = "stream cut short";
  struct Case {
    const char* label;
    void (*spoil)(Body&);
    const char* cause;
  } cases[] = {
      {"damaged late in the stream",
       [](Body& b) {
         // The spoilers change only entry 1 (KEEP.TXT), through its header fields, so entry 0
         // still extracts.
         int32_t last = b.Get(1, EntryHeader::kStreamLast);
         b.bytes[last - 30] ^= 0x55;
       },
       "(zlib result -3)"},
      {"wrong check value", [](Body& b) { b.bytes[b.Get(1, EntryHeader::kStreamLast)] ^= 1; },
       "incorrect data check (zlib result -3)"},
      {"wrong stream header", [](Body& b) { b.bytes[b.Get(1, EntryHeader::kStreamFirst)] = 0x12; },
       "incorrect header check (zlib result -3)"},
      {"preset dictionary asked for",
       [](Body& b) {
         size_t first = b.Get(1, EntryHeader::kStreamFirst);
         b.bytes[first] = 0x78;
         b.bytes[first + 1] = 0xBB;  // FDICT set, header check still valid
       },
       "(zlib result 2)"},
      {"range cut short",
       [](Body& b) { b.Set(1, EntryHeader::kStreamLast, b.Get(1, EntryHeader::kStreamLast) - 10); },
       cutShort},
      {"range ends before it starts",
       [](Body& b) { b.Set(1, EntryHeader::kStreamLast, b.Get(1, EntryHeader::kStreamFirst) - 1); },
       cutShort},
      {"stream before the body", [](Body& b) { b.Set(1, EntryHeader::kStreamFirst, -5000); },
       cutShort},
  };
  for (const Case& c : cases) {
    hooks = {};
    hooks.folder = out.string();
    // KEEP.TXT is rewritten and FIRST.TXT removed in each case, so one case's files cannot pass
    // another's checks.
    test::WriteFile(out / "KEEP.TXT", std::string("precious"));
    std::filesystem::remove(out / "FIRST.TXT");
    Body body = test::MakeBody({{"C:\\FIRST.TXT", "one"}, {"C:\\KEEP.TXT", big}});
    c.spoil(body);
    Status s = RunProgram(body.bytes);
    // The expected cause is only searched for within the full cause, since that also names the
    // file.
    EXPECT_STREQ(s.text(), "error") << c.label;
    EXPECT_EQ(s.kind(), ErrorKind::Zlib) << c.label;
    // The file is the one the hooks were last shown (the window's log names it).
    EXPECT_NE(CauseOf(s).find(c.cause), std::string::npos) << c.label << ": " << CauseOf(s);
    EXPECT_EQ(hooks.statuses.back(), "KEEP.TXT") << c.label;
    EXPECT_EQ(test::ReadFile(out / "KEEP.TXT"), "precious") << c.label;
    EXPECT_EQ(test::ReadFile(out / "FIRST.TXT"), "one") << c.label << ": earlier entries stay";
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"FIRST.TXT", "KEEP.TXT"})) << c.label;
    EXPECT_EQ(hooks.ends, 1) << c.label;
    EXPECT_EQ(hooks.completions, 0) << c.label;
  }
}

TEST_F(EngineFiles, BytesAfterTheStreamAreIgnored) {
  // Bytes are appended after the stream, and StreamLast is moved to cover them; inflation must
  // stop at the stream's end and ignore them.
  Body body = test::MakeBody({{"C:\\T.TXT", Pattern(6000)}});
  const char junk[] = "junk after the stream";
  body.bytes.insert(body.bytes.end(), junk, junk + sizeof junk);
  body.Set(0, EntryHeader::kStreamLast, static_cast<int32_t>(body.bytes.size() - 1));
  ASSERT_TRUE(RunProgram(body.bytes).ok());
  EXPECT_EQ(test::ReadFile(out / "T.TXT"), Pattern(6000));
}

TEST_F(EngineFiles, RunErrors) {
  // No entries at all.
  Bytes noEntries = {0, 0, 0, 0, 0};
  Status s = RunProgram(noEntries);
  EXPECT_STREQ(s.text(), "Internal error");
  EXPECT_EQ(CauseOf(s), "no entries");
  EXPECT_EQ(hooks.ends, 1);
  EXPECT_EQ(hooks.completions, 0);

  // The target is a folder; a stored path ending in a backslash names the folder itself.
  for (const char* stored : {"C:\\SUB", "C:\\ANY\\"}) {
    hooks = {};
    hooks.folder = out.string();
    // create_directory does nothing once SUB exists, so each iteration sees the same folder.
    std::filesystem::create_directory(out / "SUB");
    s = RunProgram(test::MakeBody({{stored, "x"}}).bytes);
    EXPECT_STREQ(s.text(), "Internal error") << stored;
    EXPECT_NE(CauseOf(s).find(": is a folder"), std::string::npos) << stored << ": " << CauseOf(s);
    EXPECT_EQ(hooks.ends, 1);
    EXPECT_TRUE(std::filesystem::is_directory(out / "SUB"));
    // The folder is left as it was, and nothing else was created beside it.
    EXPECT_EQ(OutNames(), (std::vector<std::string>{"SUB"}));
  }

  // The destination folder is missing.
  hooks = {};
  hooks.folder = (dir.path / "missing").string();
  s = RunProgram(test::MakeBody({{"a", "x"}}).bytes);
  EXPECT_STREQ(s.text(), "Internal error");
  // The cause names the folder with a "/" appended, followed by the system's words and the error
  // number.
  EXPECT_EQ(CauseOf(s), (dir.path / "missing").string() +
                            "/: No such file or directory (system error " + std::to_string(ENOENT) +
                            ")");

  // A stored name that is no text (a zero byte): refused (lumo-pack adds its bytes).
  hooks = {};
  hooks.folder = out.string();
  // Six bytes, with a zero byte among them, so the stored name is no text.
  s = RunProgram(test::MakeBody({{std::string("C:\\a\0\xE9", 6), "x"}}).bytes);
  EXPECT_STREQ(s.text(), "Internal error");
  EXPECT_EQ(CauseOf(s), "no text of the code page");

  // The completion actions fail: an error through the guard.
  hooks = {};
  hooks.folder = out.string();
  // Completion is still called once; its failure alone turns the run into an error.
  hooks.completionResult = false;
  EXPECT_FALSE(RunProgram(test::MakeBody({{"a", "x"}}).bytes).ok());
  EXPECT_EQ(hooks.completions, 1);
  EXPECT_EQ(hooks.ends, 1);

  // Opening fails: no end request from the run.
  hooks = {};
  RunOptions options;
  std::string missing = (dir.path / "nothing-here").string();
  // Neither reader nor target is set, so the run must open this missing path itself.
  options.programPath = missing.c_str();
  EXPECT_STREQ(ExtractionRun(test::EmptyTrailer(), hooks, options).text(), "Internal error");
  EXPECT_EQ(hooks.ends, 0);
}

// A pipe or a dangling link of the entry's name is neither opened (a pipe would block) nor
// replaced.
TEST_F(EngineFiles, SpecialFilesAreNotReplaced) {
  ASSERT_EQ(mkfifo((out / "PIPE").c_str(), 0600), 0);
  // The link points at a path that does not exist, so it dangles.
  std::filesystem::create_symlink(dir.path / "nowhere", out / "LINK");
  for (const char* stored : {"C:\\PIPE", "C:\\LINK"}) {
    hooks = {};
    hooks.folder = out.string();
    Status s = RunProgram(test::MakeBody({{stored, "x"}}).bytes);
    EXPECT_STREQ(s.text(), "Internal error") << stored;
    // stored + 3 skips "C:\", giving PIPE or LINK under out.
    EXPECT_EQ(CauseOf(s), (out / (stored + 3)).string() + ": not a file");
  }
  EXPECT_TRUE(std::filesystem::is_fifo(out / "PIPE"));
  EXPECT_TRUE(std::filesystem::is_symlink(out / "LINK"));
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"LINK", "PIPE"}));
}

// An archive cut at every length: success or a clean error, never a changed existing file
// (each target holds its old content or its full new one) and never a temporary file left.
TEST_F(EngineFiles, TruncatedAtEveryLength) {
  std::vector<Entry> entries = {
      {"C:\\A.TXT", Pattern(700, 5)}, {"C:\\B.TXT", ""}, {"C:\\C.TXT", "short"}};
  Bytes body = test::MakeBody(entries).bytes;
  // Every prefix length from 0 to the whole body inclusive.
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    // Old contents start with "old " and so differ from any entry's data, which tells a kept file
    // from a replaced one.
    for (auto& e : entries) test::WriteFile(out / e.path.substr(3), "old " + e.path);
    Bytes part(body.begin(), body.begin() + cut);
    MemoryReader reader(part.data(), part.size());
    RunOptions options;
    options.reader = &reader;
    test::RecordingHooks h;
    h.folder = out.string();
    Status s = ExtractionRun(test::EmptyTrailer(), h, options);
    // Only the whole body may succeed, and every prefix must end in an error.
    ASSERT_EQ(s.ok(), cut == body.size()) << "cut " << cut << ": " << s.text();
    ASSERT_EQ(h.ends, 1);
    for (auto& e : entries) {
      std::string now = test::ReadFile(out / e.path.substr(3));
      // A file is either untouched or complete; a partial write would match neither.
      ASSERT_TRUE(now == "old " + e.path || now == e.data) << "cut " << cut << " " << e.path;
    }
    // Exactly the three targets remain, so no temporary file is left.
    ASSERT_EQ(OutNames().size(), 3u) << "cut " << cut;
  }
}

// Flipped bits anywhere in a program image: no crash, a clean result.
TEST(ExtractionRun, BitFlipSample) {
  Bytes image = test::MakeProgram(Bytes(64, 0x4D),
                                  test::MakeBody({{"C:\\A", Pattern(5000)}, {"B", "bb"}}).bytes,
                                  test::EmptyTrailer());
  int ok = 0;
  // Every byte of the image is tried, with its low, a middle and its high bit flipped in turn.
  for (size_t at = 0; at < image.size(); ++at) {
    for (int bit : {0, 3, 7}) {
      Bytes spoilt = image;
      spoilt[at] ^= static_cast<uint8_t>(1 << bit);
      MemoryReader reader(spoilt.data(), spoilt.size());
      SettingsTrailer trailer;
      // The trailer's status is ignored, so a damaged trailer still goes on to ExtractionRun.
      ReadSettingsTrailerFrom(reader, trailer);
      NullEntryTarget sink;
      RunOptions options;
      options.reader = &reader;
      options.target = &sink;
      test::RecordingHooks hooks;
      Status s = ExtractionRun(trailer, hooks, options);
      ASSERT_EQ(hooks.ends, 1);
      if (s.ok()) {
        ++ok;
        // 5000 + 2 = 5002 is the total of both entries, and a successful run may write no more
        // than that.
        ASSERT_LE(sink.written, 5002u) << "at " << at;
      } else {
        ASSERT_NE(s.text()[0], 0) << "an error always has its text";
      }
    }
  }
  EXPECT_GT(ok, 0);  // flips in the stub or unread fields change nothing
}

}  // namespace
}  // namespace lumo
