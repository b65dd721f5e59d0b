// lumo-pack as a user runs it: create, then list, test, info and extract; the exact bytes it
// writes; the password check; exit codes.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <utime.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "archive/scrambler.h"
#include "pack_fixture.h"

namespace lumo {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

std::string Random(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (char& c : s) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  return s;
}

TEST_F(Pack, RoundTripByteExact) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", "hello\n"},
      {"empty", ""},
      {"sub/dir/random.bin", Random(150000, 9)},
      {"sub/text.txt", std::string(10000, 'z')},
  };
  std::string names;
  for (auto& [name, data] : files) {
    Write(name, data);
    names += " " + name;
  }
  Result r = Run("create out.exe --stub stub.bin" + names);
  ASSERT_EQ(r.code, 0) << r.err;
  r = Run("list out.exe");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("    150000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  C:\\random.bin\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("sub"), std::string::npos) << "no folder of the packager's\n" << r.out;
  r = Run("test out.exe");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("all 4 entries ok"), std::string::npos) << r.out;
  r = Run("extract out.exe -o dest");
  ASSERT_EQ(r.code, 0) << r.err;
  for (auto& [name, data] : files)
    EXPECT_EQ(test::ReadFile(dir.path / "dest" / fs::path(name).filename()), data) << name;
  EXPECT_EQ(r.out.find("\r"), std::string::npos) << "no progress bar when not on a terminal";
  EXPECT_NE(r.out.find("random.bin\n"), std::string::npos) << r.out;
}

// Every byte lumo-pack writes, checked against the format.
TEST_F(Pack, LayoutOfCreate) {
  Write("one.txt", "first file");
  Write("two.bin", Random(9000, 4));
  struct utimbuf times = {1700000000, 1700000000};  // 2023-11-14 22:13:20 UTC
  utime((dir.path / "one.txt").c_str(), &times);
  Result r =
      Run("create out.exe --stub stub.bin one.txt two.bin --title 'Lumo Archive' "
          "--dest TEMP --description 'Some files' --about 'By us' --web "
          "'https://example.org' --overwrite --show-options --level 6");
  ASSERT_EQ(r.code, 0) << r.err;
  Bytes image = Image("out.exe");
  Bytes stubBytes = Image("stub.bin");
  ASSERT_GT(image.size(), stubBytes.size() + 644);
  EXPECT_TRUE(std::equal(stubBytes.begin(), stubBytes.end(), image.begin())) << "stub first";

  SettingsTrailer t;
  std::memcpy(&t, image.data() + image.size() - 644, 644);
  EXPECT_EQ(std::memcmp(t.Marker, "\x07ZUBSELF\0\0\0\0\0\0\0\0", 16), 0);
  // Zeros after the stub make the length a multiple of 8 (signing then adds no padding).
  EXPECT_EQ(image.size() % 8, 0u);
  ASSERT_GE(t.BodyStart, 1024);
  EXPECT_LT(t.BodyStart, 1024 + 8);
  EXPECT_EQ(Bytes(image.begin() + 1024, image.begin() + t.BodyStart), Bytes(t.BodyStart - 1024, 0));
  EXPECT_EQ(t.BodyLast, static_cast<int32_t>(image.size() - 645));
  EXPECT_EQ(Bytes(t.Reserved, t.Reserved + 29), Bytes(29, 0));
  EXPECT_EQ(t.Overwrite, 1);
  EXPECT_EQ(t.ShowOptions, 1);
  const uint8_t title[] = {12,   0xfb, 0x91, 0xe9, 0x98, 0x29, 0xb5,
                           0x28, 0x33, 0x0b, 0x0c, 0x03, 0x89};
  EXPECT_EQ(std::memcmp(t.Title, title, sizeof title), 0);
  EXPECT_EQ(Bytes(t.Title + 13, t.Title + 41), Bytes(28, 0)) << "filler";
  const uint8_t dest[] = {4, 0xd0, 0xcc, 0x0d, 0x46};
  EXPECT_EQ(std::memcmp(t.DestFolder, dest, sizeof dest), 0);
  struct {
    TrailerField field;
    std::string plain;
  } fields[] = {{TrailerField::Description, "Some files"},
                {TrailerField::AboutText, "By us"},
                {TrailerField::WebAddress, "https://example.org"}};
  for (auto& f : fields) {
    ShortText plain(f.plain.data(), f.plain.size());
    EXPECT_TRUE(
        StoredField(t, f.field).Equals(ScrambleField(plain, TrailerFieldInfo(f.field).key, true)))
        << f.plain;
  }
  EXPECT_TRUE(IsNoneMarker(t.RunCommand));
  EXPECT_TRUE(IsNoneMarker(t.Password));

  Bytes body(image.begin() + t.BodyStart, image.end() - 644);
  EXPECT_EQ(test::Get32(body, 0), 2);
  EXPECT_EQ(body[4], 0);
  size_t h = 5;
  const char* names[] = {"one.txt", "two.bin"};
  for (int i = 0; i < 2; ++i) {
    EntryHeader e;
    std::memcpy(e.bytes, body.data() + h, 164);
    EXPECT_EQ(e.EntryNumber(), i + 1);
    EXPECT_EQ(e.Int32At(EntryHeader::kZero), 0);
    EXPECT_EQ(e.StreamFirst(), static_cast<int32_t>(h + 164));
    EXPECT_EQ(e.NextHeader(), e.StreamLast() + 1);
    ShortText path = e.StoredPath();
    EXPECT_EQ(std::string(path.data(), path.data() + path.size()), std::string("C:\\") + names[i]);
    EXPECT_EQ(Bytes(e.bytes + 21 + path.size(), e.bytes + 124), Bytes(103 - path.size(), 0));
    EXPECT_EQ(Bytes(e.bytes + 136, e.bytes + 164), Bytes(28, 0));
    std::string data = test::ReadFile(dir.path / names[i]);
    EXPECT_EQ(e.UnpackedSize(), static_cast<int32_t>(data.size()));
    // Exactly one zlib stream fills the range.
    std::string back(data.size() + 1, '\0');
    uLongf backSize = back.size();
    uLong srcLen = static_cast<uLong>(e.StreamLast() - e.StreamFirst() + 1);
    ASSERT_EQ(uncompress2(reinterpret_cast<Bytef*>(back.data()), &backSize,
                          body.data() + e.StreamFirst(), &srcLen),
              Z_OK);
    EXPECT_EQ(srcLen, static_cast<uLong>(e.StreamLast() - e.StreamFirst() + 1));
    back.resize(backSize);
    EXPECT_EQ(back, data);
    if (i == 0) {
      // Local days since 1899-12-30; within a day of the UTC value whatever the time zone.
      EXPECT_NEAR(e.TimeStamp(), 1700000000 / 86400.0 + 25569.0, 1.0);
    }
    h = e.NextHeader();
  }
  EXPECT_EQ(h, body.size()) << "the last stream ends the body; the trailer follows";
}

// The independent Python reader of the format accepts what lumo-pack writes.
TEST_F(Pack, IndependentReaderAgrees) {
  if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  Write("a.txt", "alpha");
  Write("b.bin", Random(70000, 2));
  Write("pw", "s3cret\n");
  ASSERT_EQ(Run("create out.exe --stub stub.bin a.txt b.bin --title T --run a.txt "
                "--password-file pw")
                .code,
            0);
  EXPECT_EQ(Image("out.exe").size() % 8, 0u) << "8-aligned, as signing wants it";
  std::string script =
      "import sys; sys.path.insert(0, '" + fs::path(LUMO_FORMAT_PY).parent_path().string() +
      "'); import lumo_format as f; fields, o, s, e = f.read_archive(open('out.exe','rb').read()); "
      "assert fields['password'] == b's3cret' and fields['run'] == b'a.txt', fields; "
      "assert [p for p, d, t in e] == [b'C:\\\\a.txt', b'C:\\\\b.bin'], e";
  EXPECT_EQ(
      std::system(("cd " + Quote(dir.path.string()) + " && python3 -c " + Quote(script)).c_str()),
      0);
}

TEST_F(Pack, RefusesTextsLongerThanTheirField) {
  Write("a.txt", "x");
  struct Case {
    const char* option;
    size_t capacity;
  } cases[] = {{"--title", 40}, {"--dest", 80}, {"--description", 200},
               {"--about", 70}, {"--run", 60},  {"--web", 100}};
  for (const Case& c : cases) {
    std::string fits(c.capacity, 'f');
    EXPECT_EQ(Run(std::string("create ok.exe --stub stub.bin a.txt ") + c.option + " " + fits).code,
              0)
        << c.option;
    Result r = Run(std::string("create bad.exe --layout 1 --stub stub.bin a.txt ") + c.option +
                   " " + fits + "g");
    EXPECT_EQ(r.code, 2) << c.option;
    EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "bad.exe"));
    // Left to choose, lumo-pack writes layout 2, whose head holds the whole text.
    ASSERT_EQ(
        Run(std::string("create long.exe --stub stub.bin a.txt ") + c.option + " " + fits + "g")
            .code,
        0)
        << c.option;
    EXPECT_NE(Run("info long.exe").out.find(fits + "g"), std::string::npos) << c.option;
  }
  Write("pw33", std::string(33, 'p'));
  EXPECT_EQ(Run("create bad.exe --stub stub.bin a.txt --password-file pw33").code, 2);
  Write("pwEmpty", "\n");
  EXPECT_EQ(Run("create bad.exe --stub stub.bin a.txt --password-file pwEmpty").code, 2);
  std::string longName = std::string(100, 'n') + ".txt";
  Write(longName, "x");
  EXPECT_EQ(Run("create bad.exe --layout 1 --stub stub.bin " + longName).code, 2);
  EXPECT_FALSE(fs::exists(dir.path / "bad.exe"));
}

TEST_F(Pack, PasswordCheckedLikeTheWindow) {
  Write("a.txt", "secret data");
  Write("pw", "Open Sesame\n");
  ASSERT_EQ(Run("create out.exe --stub stub.bin a.txt --password-file pw").code, 0);
  Result info = Run("info out.exe");
  EXPECT_NE(info.out.find("Password: set"), std::string::npos);
  EXPECT_EQ(info.out.find("Sesame"), std::string::npos) << "never shown";
  struct Case {
    const char* entry;
    int code;
  } cases[] = {{"Open Sesame", 0},  {"Open Sesame\r\n", 0}, {"open sesame", 1},
               {"Open Sesame ", 1}, {"Open Sesam", 1},      {"", 1}};
  for (const Case& c : cases) {
    Write("try", c.entry);
    fs::remove_all(dir.path / "dest");
    Result r = Run("extract out.exe -o dest --password-file try");
    EXPECT_EQ(r.code, c.code) << "'" << c.entry << "'";
    if (c.code == 0) {
      EXPECT_EQ(test::ReadFile(dir.path / "dest" / "a.txt"), "secret data");
    } else {
      EXPECT_NE(r.err.find("Sorry, incorrect password !"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir.path / "dest")) << "nothing created after a refusal";
    }
  }
  // No terminal and no password file: a clear error, nothing extracted.
  Result r = Run("extract out.exe -o dest2");
  EXPECT_NE(r.code, 0);
  EXPECT_FALSE(fs::exists(dir.path / "dest2" / "a.txt"));
}

TEST_F(Pack, ExitCodes) {
  Write("a.txt", "x");
  Write("junk", Random(5000, 1));
  ASSERT_EQ(Run("create out.exe --stub stub.bin a.txt").code, 0);
  Bytes image = Image("out.exe");
  test::WriteFile(dir.path / "cut.exe", Bytes(image.begin(), image.end() - 700));
  struct Case {
    std::string args;
    int code;
  } cases[] = {
      {"--help", 0},
      {"", 2},
      {"frobnicate", 2},
      {"create out2.exe --stub missing a.txt", 2},
      {"create out2.exe --stub stub.bin missing.txt", 2},
      {"create out2.exe --stub stub.bin a.txt --level 10", 2},
      {"list out.exe --codepage klingon", 2},
      {"list missing.exe", 1},
      {"list junk", 1},
      {"test junk", 1},
      {"extract junk -o j", 1},
      {"info cut.exe", 1},
      {"extract cut.exe -o c", 1},
      {"info out.exe", 0},
  };
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    if (c.code != 0) {
      EXPECT_FALSE(r.err.empty()) << c.args;
    }
  }
}

TEST_F(Pack, TestReportsDamagedCutShortAndWrongSize) {
  Write("a.txt", Random(20000, 5));
  Write("b.txt", "bbbb");
  ASSERT_EQ(Run("create out.exe --stub stub.bin a.txt b.txt").code, 0);
  const Bytes good = Image("out.exe");
  const size_t a = test::Get32(good, good.size() - 644 + 16) + 5;  // first header
  struct Case {
    const char* label;
    void (*spoil)(Bytes&, size_t);
    const char* verdict;
  } cases[] = {
      {"damaged", [](Bytes& b, size_t h) { b[h + 164 + 500] ^= 0xFF; }, "damaged   C:\\a.txt"},
      {"cut short",
       [](Bytes& b, size_t h) { test::Put32(b, h + 16, test::Get32(b, h + 16) - 100); },
       "cut short C:\\a.txt"},
      {"wrong size", [](Bytes& b, size_t h) { test::Put32(b, h + 128, 19999); },
       "wrong size (20000 bytes, header says 19999) C:\\a.txt"},
  };
  for (const Case& c : cases) {
    Bytes spoilt = good;
    c.spoil(spoilt, a);
    test::WriteFile(dir.path / "bad.exe", spoilt);
    Result r = Run("test bad.exe");
    EXPECT_EQ(r.code, 1) << c.label;
    EXPECT_NE(r.out.find(c.verdict), std::string::npos) << c.label << "\n" << r.out;
    EXPECT_NE(r.out.find("ok        C:\\b.txt"), std::string::npos) << c.label;
    // extract fails on the damaged and cut short entries, and keeps an existing file.
    if (std::string(c.label) != "wrong size") {
      Write("keep/a.txt", "mine");
      EXPECT_EQ(Run("extract bad.exe -o keep").code, 1) << c.label;
      EXPECT_EQ(test::ReadFile(dir.path / "keep" / "a.txt"), "mine") << c.label;
    }
  }
}

// --side-file: the stub with a trailer without marker, and the body in "setup.1" beside it,
// which lumo-pack reads as a bare body and the engine finds beside the program.
TEST_F(Pack, SideFilePair) {
  Write("a.txt", "side data");
  Write("out/placeholder", "");
  ASSERT_EQ(Run("create out/prog.exe --stub stub.bin a.txt --title Side --side-file").code, 0);
  Bytes prog = Image("out/prog.exe");
  ASSERT_EQ(prog.size(), 1024u + 4u + 644u) << "zeros after the stub: a multiple of 8";
  EXPECT_EQ(Bytes(prog.begin() + 1024, prog.begin() + 1028), Bytes(4, 0));
  SettingsTrailer t;
  std::memcpy(&t, prog.data() + 1028, 644);
  EXPECT_FALSE(HasArchiveMarker(t));
  EXPECT_EQ(t.Marker[0], 0);
  EXPECT_TRUE(PlainField(t, TrailerField::Title).Equals(ShortText("Side", 4)));
  Bytes side = Image("out/setup.1");
  EXPECT_EQ(test::Get32(side, 0), 1);

  EXPECT_EQ(Run("test out/setup.1").code, 0);
  Result info = Run("info out/setup.1");
  EXPECT_NE(info.out.find("bare archive body"), std::string::npos);
  ASSERT_EQ(Run("extract out/setup.1 -o x").code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "x" / "a.txt"), "side data");

  // The engine, run as prog.exe, reads setup.1 from its folder.
  test::RecordingHooks hooks;
  hooks.folder = (dir.path / "y").string();
  fs::create_directory(dir.path / "y");
  std::string progPath = (dir.path / "out" / "prog.exe").string();
  RunOptions options;
  options.programPath = progPath.c_str();
  ASSERT_TRUE(ExtractionRun(t, hooks, options).ok());
  EXPECT_EQ(test::ReadFile(dir.path / "y" / "a.txt"), "side data");
}

TEST_F(Pack, CodePages) {
  Write("\xC3\xA9t\xC3\xA9.txt", "summer");  // "été.txt" in UTF-8
  ASSERT_EQ(
      Run("create out.exe --stub stub.bin '\xC3\xA9t\xC3\xA9.txt' --title '\xE2\x82\xAC'").code, 0);
  Bytes image = Image("out.exe");
  EntryHeader e;
  const int32_t bodyStart = test::Get32(image, image.size() - 644 + 16);
  std::memcpy(e.bytes, image.data() + bodyStart + 5, 164);
  ShortText stored = e.StoredPath();
  EXPECT_EQ(std::string(stored.data(), stored.data() + stored.size()), "C:\\\xE9t\xE9.txt");
  SettingsTrailer t;
  std::memcpy(&t, image.data() + image.size() - 644, 644);
  EXPECT_TRUE(PlainField(t, TrailerField::Title).Equals(ShortText("\x80", 1)));  // the euro sign
  EXPECT_NE(Run("list out.exe").out.find("\xC3\xA9t\xC3\xA9.txt"), std::string::npos);
  ASSERT_EQ(Run("extract out.exe -o d").code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "d" / "\xC3\xA9t\xC3\xA9.txt"), "summer");

  // raw keeps UTF-8 bytes; 1252 refuses a character it has no byte for.
  ASSERT_EQ(Run("create raw.exe --codepage raw --stub stub.bin '\xC3\xA9t\xC3\xA9.txt'").code, 0);
  EXPECT_NE(Run("list raw.exe --codepage utf-8").out.find("\xC3\xA9t\xC3\xA9.txt"),
            std::string::npos);
  Write("\xCE\xA9.txt", "omega");
  EXPECT_EQ(Run("create o.exe --layout 1 --stub stub.bin '\xCE\xA9.txt'").code, 2);
  EXPECT_EQ(Run("create o.exe --codepage raw --stub stub.bin '\xCE\xA9.txt'").code, 0);
}

// Double-byte code pages: names are stored in the page after the neutral root and come out whole,
// also a name that ends in a character whose second byte is 0x5C.
TEST_F(Pack, DoubleByteCodePages) {
  struct Case {
    const char* codepage;
    std::string folder, name;  // UTF-8
    std::string stored;        // the bytes of the name in the code page, after "C:\"
  };
  const Case cases[] = {
      {"932", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.txt",
       "\x83\x5C\x83\x74\x83\x67.txt"},
      {"cp932", "d", "\xE3\x82\xBD", "\x83\x5C"},
      {"936", "d", "\xE4\xB9\x97.txt", "\x81\x5C.txt"},
      {"949", "d", "\xED\x8C\x8C\xEC\x9D\xBC.txt", "\xC6\xC4\xC0\xCF.txt"},
      {"950", "d", "\xE8\xA8\xB1", "\xB3\x5C"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codepage);
    fs::create_directories(dir.path / c.folder);
    std::string file = c.folder + "/" + c.name;
    Write(file, "content " + std::string(c.codepage));
    std::string out = "cjk" + std::to_string(i) + ".exe", to = "x" + std::to_string(i++);
    ASSERT_EQ(
        Run("create " + out + " --codepage " + c.codepage + " --stub stub.bin '" + file + "'").code,
        0);
    Bytes image = Image(out);
    EntryHeader e;
    const int32_t bodyStart = test::Get32(image, image.size() - 644 + 16);
    std::memcpy(e.bytes, image.data() + bodyStart + 5, 164);
    ShortText stored = e.StoredPath();
    EXPECT_EQ(std::string(stored.data(), stored.data() + stored.size()), "C:\\" + c.stored);
    const std::string listed = Run("list " + out + " --codepage " + c.codepage).out;
    EXPECT_NE(listed.find("  C:\\" + c.name + "\n"), std::string::npos) << listed;
    ASSERT_EQ(Run("extract " + out + " --codepage " + c.codepage + " -o " + to).code, 0);
    EXPECT_EQ(test::ReadFile(dir.path / to / c.name), "content " + std::string(c.codepage));
  }
  // A character the page has no bytes for is refused.
  Write("\xC3\xA9.txt", "e");
  EXPECT_EQ(Run("create no.exe --layout 1 --codepage 932 --stub stub.bin '\xC3\xA9.txt'").code, 2);
}

// --web takes what the WEB button opens; anything else gets a warning (the archive is made).
TEST_F(Pack, WarnsWhenTheWebAddressIsNeither) {
  Write("a.txt", "a");
  struct Case {
    const char* web;
    bool warns;
  };
  const Case cases[] = {
      {"http://example.com/x", false},
      {"www.example.org", false},
      {"www.example.com/path?q=1", false},
      {"notepad.exe", true},
      {"C:\\Windows\\notepad.exe", true},
      {"file:C:/x.txt", true},
      {"homepage", true},
  };
  for (const Case& c : cases) {
    Result r = Run("create w.exe --stub stub.bin --web " + Quote(c.web) + " a.txt");
    EXPECT_EQ(r.code, 0) << c.web;
    EXPECT_EQ(r.err.find("warning: --web") != std::string::npos, c.warns) << c.web << ": " << r.err;
  }
}

// The value after "label:" on a line of a tool's report, or "".
std::string ValueAfter(const std::string& report, const std::string& label) {
  size_t at = report.find(label);
  if (at == std::string::npos) return "";
  at = report.find_first_not_of(" :", at + label.size());
  size_t end = report.find_first_of(" \n", at);
  return report.substr(at, end - at);
}

// Archives signed with a real Authenticode tool and a throwaway certificate: the signature's
// digest stays intact (the archive is signable as written: no padding added), and lumo-pack and
// the engine read the settings record in front of the certificate table.
TEST_F(Pack, SignedArchivesExtractByteExact) {
  if (std::system("command -v openssl >/dev/null && command -v osslsigncode >/dev/null") != 0)
    GTEST_SKIP() << "openssl or osslsigncode is missing (scripts/bootstrap installs both)";
  Result r = Shell(
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem "
      "-days 2 -subj /CN=Lumo-test");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string a = Random(30000, 11), b = "second\n";
  Write("in/a.bin", a);
  Write("in/b.txt", b);
  for (bool plus : {false, true}) {
    for (bool side : {false, true}) {
      const std::string label = std::string(plus ? "PE32+" : "PE32") + (side ? ", side file" : "");
      SCOPED_TRACE(label);
      const std::string folder = std::string(plus ? "plus" : "pe32") + (side ? "-side" : "");
      Write(folder + "/placeholder", "");
      test::WriteFile(dir.path / "pe.bin", test::PeStub(plus, 1021));  // length not 8-aligned
      ASSERT_EQ(Run("create " + folder +
                    "/unsigned.exe --stub pe.bin in/a.bin in/b.txt --title "
                    "Signed" +
                    (side ? " --side-file" : ""))
                    .code,
                0);
      const Bytes before = Image(folder + "/unsigned.exe");
      r = Shell("osslsigncode sign -certs cert.pem -key key.pem -in " + folder +
                "/unsigned.exe -out " + folder + "/setup.exe");
      ASSERT_EQ(r.code, 0) << r.out << r.err;
      const Bytes image = Image(folder + "/setup.exe");
      const size_t entry = test::SecurityEntryAt(plus);
      EXPECT_EQ(test::Get32(image, entry), static_cast<int32_t>(before.size())) << "no padding";
      EXPECT_EQ(test::Get32(image, entry) + test::Get32(image, entry + 4),
                static_cast<int32_t>(image.size()));
      // The certificate is its own root here, so the whole check passes; the digest it
      // recalculates over the file must be the one that was signed.
      r = Shell("osslsigncode verify -CAfile cert.pem -in " + folder + "/setup.exe");
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      const std::string current = ValueAfter(r.out, "Current message digest");
      EXPECT_FALSE(current.empty()) << r.out;
      EXPECT_EQ(ValueAfter(r.out, "Calculated message digest"), current) << r.out;

      SettingsTrailer t;
      std::string program = (dir.path / folder / "setup.exe").string();
      ASSERT_TRUE(ReadSettingsTrailerAt(program.c_str(), t).ok());
      EXPECT_EQ(HasArchiveMarker(t), !side);
      EXPECT_TRUE(PlainField(t, TrailerField::Title).Equals(ShortText("Signed", 6)));
      if (side) {
        // The engine, run as the signed program, finds its texts and then "setup.1".
        test::RecordingHooks hooks;
        hooks.folder = (dir.path / folder / "out").string();
        fs::create_directory(hooks.folder);
        RunOptions options;
        options.programPath = program.c_str();
        ASSERT_TRUE(ExtractionRun(t, hooks, options).ok());
      } else {
        EXPECT_NE(Run("list " + folder + "/setup.exe").out.find("a.bin"), std::string::npos);
        r = Run("test " + folder + "/setup.exe");
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        r = Run("info " + folder + "/setup.exe");
        EXPECT_NE(r.out.find("Signed"), std::string::npos) << r.out;
        r = Run("extract " + folder + "/setup.exe -o " + folder + "/out");
        ASSERT_EQ(r.code, 0) << r.err;
      }
      EXPECT_EQ(test::ReadFile(dir.path / folder / "out" / "a.bin"), a);
      EXPECT_EQ(test::ReadFile(dir.path / folder / "out" / "b.txt"), b);
    }
  }
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// Without --stub, lumo-pack uses the lumo.exe installed with it in ../share/lumo; the build
// tree's own stub is not looked at once the program lies elsewhere.
TEST_F(Pack, BuiltInStubFoundByOwnLocation) {
  fs::create_directories(dir.path / "inst/bin");
  fs::copy_file(LUMO_PACK_EXE, dir.path / "inst/bin/lumo-pack");
  const std::string exe = (dir.path / "inst/bin/lumo-pack").string();
  Write("a.txt", "installed");
  Result r = Run("create out.exe a.txt", exe);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--stub"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path / "out.exe"));

  fs::create_directories(dir.path / "inst/share/lumo");
  fs::copy_file(stub, dir.path / "inst/share/lumo/lumo.exe");
  ASSERT_EQ(Run("create out.exe a.txt", exe).code, 0);
  Bytes image = Image("out.exe"), stubBytes = Image("stub.bin");
  EXPECT_TRUE(std::equal(stubBytes.begin(), stubBytes.end(), image.begin()));
  ASSERT_EQ(Run("extract out.exe -o x", exe).code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "x/a.txt"), "installed");

  r = Run("--version", exe);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("lumo-pack ", 0), 0u) << r.out;
}

// Names the extractor would lose or Windows cannot create: refused, every file named, exit 2,
// nothing written (an existing output stays as it was).
TEST_F(Pack, RefusesNamesTheExtractorCannotCreate) {
  Write("out.exe", "old");
  struct Case {
    const char* label;
    std::vector<std::string> files;
  } cases[] = {
      {"same name part", {"a/x.txt", "b/x.txt"}},
      {"same name but for case", {"a/Read.me", "b/READ.ME"}},
      {"device name", {"CON"}},
      {"device name with extension", {"nul.txt"}},
      {"device name, lower case, two dots", {"com1.tar.gz"}},
      {"printer port", {"LPT9"}},
      {"less than", {"a<b"}},
      {"greater than", {"a>b"}},
      {"colon", {"a:b"}},
      {"double quote", {"say\"hi\""}},
      {"backslash", {"back\\slash"}},
      {"pipe", {"a|b"}},
      {"question mark", {"what?"}},
      {"star", {"st*r"}},
      {"control character", {"bell\x07"}},
      {"escape", {"esc\x1b[31m"}},
      {"trailing dot", {"name."}},
      {"trailing space", {"name "}},
      {"name longer than the field", {std::string(104, 'n')}},
  };
  for (const Case& c : cases) {
    std::string args = "create out.exe --layout 1 --stub stub.bin";
    for (const std::string& f : c.files) {
      Write("in/" + f, "data");
      args += " " + Quote("in/" + f);
    }
    Result r = Run(args);
    EXPECT_EQ(r.code, 2) << c.label;
    EXPECT_EQ(test::ReadFile(dir.path / "out.exe"), "old") << c.label;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.label;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << c.label;
    for (const std::string& f : c.files)
      EXPECT_NE(r.err.find(f.substr(0, 3)), std::string::npos) << c.label << "\n" << r.err;
    fs::remove_all(dir.path / "in");
  }
  // Names that look close but are fine.
  for (const char* fine : {"CONSOLE", "com10", "nul_", ".hidden", "a b.txt", "LPT"}) {
    Write(std::string("ok/") + fine, "data");
    EXPECT_EQ(
        Run(std::string("create ok.exe --stub stub.bin ") + Quote(std::string("ok/") + fine)).code,
        0)
        << fine;
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ok", "ok.exe", "out.exe", "stub.bin"}))
      << "no temporary file left behind";
}

// A file from a private folder, given by its absolute path or relative to it: the archive holds
// its name under a neutral root, and no folder of the packager's, neither in list's output nor
// anywhere in its bytes.
TEST_F(Pack, StoredPathsHoldNoFolderOfThePackager) {
  Write("home/alice-private/proj x/README.txt", "read me");
  Write("home/alice-private/proj x/notes.txt", "notes");
  const std::string absolute = (dir.path / "home/alice-private/proj x/README.txt").string();
  for (const std::string& args :
       {Quote(absolute) + " 'home/alice-private/proj x/notes.txt'",
        "--codepage 932 " + Quote(absolute) + " 'home/alice-private/proj x/notes.txt'",
        std::string("--codepage utf-8 'home/alice-private/proj x/../proj x/./README.txt'")}) {
    SCOPED_TRACE(args);
    ASSERT_EQ(Run("create out.exe -q --stub stub.bin " + args).code, 0);
    const std::string image = test::ReadFile(dir.path / "out.exe");
    for (const std::string& folder : {std::string("alice"), std::string("proj x"),
                                      std::string("home"), dir.path.filename().string()}) {
      EXPECT_EQ(image.find(folder), std::string::npos) << folder;
      for (const char* command : {"list out.exe", "list --json out.exe", "test out.exe"})
        EXPECT_EQ(Run(command).out.find(folder), std::string::npos) << command << ": " << folder;
    }
    EXPECT_NE(Run("list out.exe").out.find("  C:\\README.txt\n"), std::string::npos);
    fs::remove_all(dir.path / "x");
    ASSERT_EQ(Run("extract out.exe -q -o x").code, 0);
    EXPECT_EQ(test::ReadFile(dir.path / "x" / "README.txt"), "read me");
  }
}

// The name keeps its root while both fit the field; a name too long for the root stands alone
// (the extractor reads both the same), and one longer than the field is refused. The sizes
// count the bytes stored, in the code page, not the name's UTF-8.
TEST_F(Pack, DeepFoldersKeepTheWholeName) {
  const std::string deep =
      std::string(60, 'd') + "/" + std::string(50, 'e') + "/" + std::string(30, 'f') + "/";
  const std::string so = "\xE3\x82\xBD", soBytes = "\x83\x5C";  // 3 bytes in UTF-8, 2 in 932
  auto times = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  struct Case {
    const char* codepage;
    std::string name;    // UTF-8
    std::string stored;  // the path field; empty: refused
  } cases[] = {
      {"1252", "deep-file.txt", "C:\\deep-file.txt"},
      {"1252", std::string(100, 'H'), "C:\\" + std::string(100, 'H')},
      {"1252", std::string(101, 'I'), std::string(101, 'I')},
      {"1252", std::string(103, 'L'), std::string(103, 'L')},
      {"1252", std::string(104, 'M'), ""},
      {"932", times(so, 50), "C:\\" + times(soBytes, 50)},
      {"932", times(so, 51), times(soBytes, 51)},
      {"932", times(so, 52), ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + " " + std::to_string(c.name.size()));
    Write(deep + c.name, "deep " + std::to_string(i));
    const std::string out = "d" + std::to_string(i) + ".exe", x = "x" + std::to_string(i++);
    Result r = Run("create " + out + " --layout 1 -q --codepage " + c.codepage +
                   " --stub stub.bin " + Quote(deep + c.name));
    if (c.stored.empty()) {
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find("at most 103 fit"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir.path / out));
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    Bytes image = Image(out);
    EntryHeader e;
    std::memcpy(e.bytes, image.data() + test::Get32(image, image.size() - 644 + 16) + 5, 164);
    ShortText path = e.StoredPath();
    EXPECT_EQ(std::string(path.data(), path.data() + path.size()), c.stored);
    ASSERT_EQ(Run("extract " + out + " -q --codepage " + c.codepage + " -o " + x).code, 0);
    EXPECT_EQ(test::ReadFile(dir.path / x / c.name), "deep " + std::to_string(i - 1));
  }
}

// An archive made elsewhere: test warns of names Windows cannot create and of names that
// collide, with exit 1, and prints them escaped.
TEST_F(Pack, TestWarnsAboutNamesMadeElsewhere) {
  test::Body body = test::MakeBody({{"C:\\in\\CON.txt", "a"},
                                    {"C:\\in\\x.txt", "b"},
                                    {"C:\\other\\X.TXT", "c"},
                                    {"esc\x1b[2J", "d"},
                                    {"fine.txt", "e"}});
  test::WriteFile(dir.path / "made.exe",
                  test::MakeProgram(Image("stub.bin"), body.bytes, test::EmptyTrailer()));
  Result r = Run("test made.exe");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("all 5 entries ok"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("warning: C:\\in\\CON.txt: the name is a reserved device name"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("C:\\in\\x.txt C:\\other\\X.TXT"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("warning: esc\\x1b[2J: the name holds a control character"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("fine.txt:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// Names and texts from an archive reach the terminal with control characters escaped.
TEST_F(Pack, OutputEscapesControlCharacters) {
  test::Body body = test::MakeBody({{"evil\x1b]0;owned\x07\x81.txt", "x"}});
  SettingsTrailer t = test::EmptyTrailer();
  StoreNoneMarker(t, TrailerField::Password);
  StorePlainField(t, TrailerField::Title, ShortText("T\x1b[31m\r", 7));
  StorePlainField(t, TrailerField::RunCommand, ShortText("run\x08", 4));
  test::WriteFile(dir.path / "evil.exe", test::MakeProgram(Image("stub.bin"), body.bytes, t));
  for (const char* command :
       {"list evil.exe", "test evil.exe", "info evil.exe", "extract evil.exe -o x"}) {
    Result r = Run(command);
    const std::string all = r.out + r.err;
    for (char c : std::string("\x1b\x07\x08\r"))
      EXPECT_EQ(all.find(c), std::string::npos) << command << ": " << int(c) << "\n" << all;
    EXPECT_EQ(all.find("\xC2\x81"), std::string::npos) << command;
    EXPECT_NE(all.find("\\x1b"), std::string::npos) << command << "\n" << all;
  }
  EXPECT_NE(Run("list evil.exe").out.find("evil\\x1b]0;owned\\x07\\u0081.txt"), std::string::npos);
  EXPECT_NE(Run("info evil.exe").out.find("Title: T\\x1b[31m\\x0d"), std::string::npos);
  // Read as UTF-8, the bytes that are no UTF-8 text are escaped too; valid UTF-8 stays.
  for (const char* command : {"list evil.exe --codepage utf-8", "test evil.exe --codepage utf-8",
                              "info evil.exe --codepage utf-8"}) {
    const std::string all = Run(command).out;
    EXPECT_EQ(all.find('\x81'), std::string::npos) << command << "\n" << all;
    EXPECT_EQ(all.find('\x9b'), std::string::npos) << command << "\n" << all;
  }
  EXPECT_NE(Run("list evil.exe --codepage utf-8").out.find("owned\\x07\\x81.txt"),
            std::string::npos);
  StorePlainField(t, TrailerField::Title,
                  ShortText("\x9b"
                            "2J caf\xC3\xA9",
                            9));
  test::WriteFile(dir.path / "evil.exe", test::MakeProgram(Image("stub.bin"), body.bytes, t));
  EXPECT_NE(Run("info evil.exe --codepage utf-8").out.find("Title: \\x9b2J caf\xC3\xA9\n"),
            std::string::npos)
      << Run("info evil.exe --codepage utf-8").out;
}

// Where the output stops being text: the first byte that is no UTF-8 (as iconv reads it) or the
// first control character other than a line end; "" when it is all text.
std::string FirstNonText(const std::string& s) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  std::string in = s;
  std::vector<char> out(s.size() * 4 + 4);
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size(), room = out.size();
  const size_t rc = iconv(cd, &from, &left, &to, &room);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1))
    return "byte " + std::to_string(static_cast<unsigned char>(*from)) + " at " +
           std::to_string(from - in.data());
  for (const char* c = out.data(); c < to; c += 4) {
    uint32_t u;
    std::memcpy(&u, c, 4);
    if ((u < 0x20 && u != '\n') || (u >= 0x7f && u < 0xa0)) return "control " + std::to_string(u);
  }
  return "";
}

// Whatever the code page, what is no text in it, or a control character, is printed escaped:
// lone and overlong UTF-8 bytes, a lead byte without its second byte, a byte the code page does
// not define, a zero byte in the middle of a name.
TEST_F(Pack, OutputEscapesWhatIsNoTextInEveryCodePage) {
  struct Case {
    const char* codepage;
    std::string name;   // bytes as stored, after "C:\"
    std::string shown;  // how list prints them (UTF-8)
    std::string json;   // how --json gives them
  } cases[] = {
      {"utf-8", "bad\x81\x9b.txt", "bad\\x81\\x9b.txt", "bad\\u0081\\u009b.txt"},
      {"utf-8", "c1\xC2\x9B\xC2\x85.txt", "c1\\u009b\\u0085.txt", "c1\\u009b\\u0085.txt"},
      {"utf-8", "o\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80",
       "o\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80",
       "o\\u00c0\\u00af\\u00ed\\u00a0\\u0080\\u00f4\\u0090\\u0080\\u0080"},
      {"utf-8", "ok\xC3\xA9\xF0\x9F\x98\x80", "ok\xC3\xA9\xF0\x9F\x98\x80",
       "ok\xC3\xA9\xF0\x9F\x98\x80"},
      {"932", "\x83\x5C\x9b", "\xE3\x82\xBD\\x9b", "\xE3\x82\xBD\\u009b"},
      {"1253", "\xD9\xAA.txt", "\xCE\xA9\\xaa.txt", "\xCE\xA9\\u00aa.txt"},
      {"1252", std::string("n\0\xE9\x81", 4), "n\\x00\xC3\xA9\\u0081", "n\\u0000\xC3\xA9\\u0081"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + " " + c.shown);
    const std::string title = "T" + c.name;
    test::Body body = test::MakeBody({{"C:\\" + c.name, "x"}});
    SettingsTrailer t = test::EmptyTrailer();
    StoreNoneMarker(t, TrailerField::Password);
    StorePlainField(t, TrailerField::Title, ShortText(title.data(), title.size()));
    StorePlainField(t, TrailerField::RunCommand, ShortText(c.name.data(), c.name.size()));
    const std::string exe = "n" + std::to_string(i++) + ".exe";
    test::WriteFile(dir.path / exe, test::MakeProgram(Image("stub.bin"), body.bytes, t));
    const std::string cp = std::string(" --codepage ") + c.codepage;
    for (const char* command : {"list ", "test ", "info ", "list --json ", "info --json "}) {
      const Result r = Run(command + exe + cp);
      EXPECT_EQ(FirstNonText(r.out + r.err), "") << command << "\n" << r.out << r.err;
      const bool json = std::string(command).find("json") != std::string::npos;
      const bool info = command[0] == 'i';
      const std::string want = (info ? "T" : "") + (json ? c.json : c.shown);
      EXPECT_NE(r.out.find(want), std::string::npos) << command << "\n" << r.out;
    }
    const Result x = Run("extract " + exe + cp + " -o x" + std::to_string(i));
    EXPECT_EQ(FirstNonText(x.out + x.err), "") << x.out << x.err;
  }
}

// The output is written to a file created new and renamed into place: a link planted where the
// output goes is replaced, never written through.
TEST_F(Pack, PlantedLinkIsReplacedNotFollowed) {
  Write("a.txt", "payload");
  Write("victim", "precious");
  fs::create_symlink(dir.path / "victim", dir.path / "sym.exe");
  fs::create_hard_link(dir.path / "victim", dir.path / "hard.exe");
  // Where a fixed temporary name would be.
  fs::create_symlink(dir.path / "victim", dir.path / "sym.exe.lumo-pack-tmp");
  ASSERT_EQ(Run("create sym.exe --stub stub.bin a.txt").code, 0);
  ASSERT_EQ(Run("create hard.exe --stub stub.bin a.txt").code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(dir.path / "sym.exe"));
  EXPECT_EQ(Run("test sym.exe").code, 0);
  EXPECT_EQ(Run("test hard.exe").code, 0);
  // The side file too.
  fs::create_directory(dir.path / "side");
  fs::create_symlink(dir.path / "victim", dir.path / "side/setup.1");
  ASSERT_EQ(Run("create side/p.exe --stub stub.bin a.txt --side-file").code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "victim"), "precious");
  // A folder in the way: an error, nothing left behind.
  fs::create_directory(dir.path / "folder.exe");
  EXPECT_EQ(Run("create folder.exe --stub stub.bin a.txt").code, 1);
  fs::remove(dir.path / "sym.exe.lumo-pack-tmp");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.txt", "folder.exe", "hard.exe", "side",
                                                   "stub.bin", "sym.exe", "victim"}));
}

// Any number of threads writes the same bytes; big files span several pieces.
TEST_F(Pack, ParallelCreateIsByteIdentical) {
  std::string text;
  for (int i = 0; text.size() < 3500000; ++i)
    text += "entry " + std::to_string(i % 977) + " data\n";
  Write("big.txt", text);
  Write("rand.bin", Random(1500000, 3));
  Write("small.txt", "small");
  Write("empty", "");
  const std::string files = " big.txt rand.bin small.txt empty";
  for (const char* level : {"9", "0"}) {
    ASSERT_EQ(
        Run(std::string("create one.exe --stub stub.bin --jobs 1 --level ") + level + files).code,
        0);
    ASSERT_EQ(
        Run(std::string("create many.exe --stub stub.bin --jobs 5 --level ") + level + files).code,
        0);
    EXPECT_EQ(Image("one.exe"), Image("many.exe")) << "level " << level;
    EXPECT_EQ(Run("test many.exe").code, 0);
    fs::remove_all(dir.path / "x");
    ASSERT_EQ(Run("extract many.exe -o x").code, 0);
    EXPECT_EQ(test::ReadFile(dir.path / "x/big.txt"), text);
    EXPECT_EQ(test::ReadFile(dir.path / "x/rand.bin"), Random(1500000, 3));
    EXPECT_EQ(test::ReadFile(dir.path / "x/empty"), "");
  }
  EXPECT_EQ(Run("create j.exe --stub stub.bin --jobs 0 small.txt").code, 2);
}

// Under a pseudo-terminal create and extract draw a bar; into a file, nothing of it.
TEST_F(Pack, ProgressBarOnlyOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  Write("a.bin", Random(3000000, 8));
  auto onTerminal = [&](const std::string& args) {
    const std::string inner = std::string(LUMO_PACK_EXE) + " " + args;
    std::string cmd = "cd " + Quote(dir.path.string()) + " && script -qec " + Quote(inner) +
                      " /dev/null </dev/null >.tty 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << args;
    std::string out = test::ReadFile(dir.path / ".tty");
    fs::remove(dir.path / ".tty");
    return out;
  };
  std::string out = onTerminal("create t.exe --stub stub.bin a.bin");
  EXPECT_NE(out.find("\r["), std::string::npos) << out;
  EXPECT_NE(out.find("100%  a.bin"), std::string::npos) << out;
  out = onTerminal("extract t.exe -o x");
  EXPECT_NE(out.find("\r["), std::string::npos) << out;
  EXPECT_NE(out.find("100%"), std::string::npos) << out;
  Result r = Run("create f.exe --stub stub.bin a.bin");
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  EXPECT_EQ(r.out.rfind("created f.exe: 1 file, 3000000 bytes in, ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  r = Run("extract f.exe -o y");
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

// Given the program half of a side-file pair, every command reads "setup.1" beside it and the
// texts and password from the program; "setup.1" alone still asks for that password.
TEST_F(Pack, SideFilePairThroughTheProgram) {
  Write("a.txt", "side data");
  Write("pw", "open\n");
  Write("bad", "shut\n");
  fs::create_directory(dir.path / "out");
  ASSERT_EQ(Run("create out/prog.exe --stub stub.bin a.txt --title Halves --password-file pw "
                "--side-file")
                .code,
            0);
  Result r = Run("info out/prog.exe");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Title: Halves"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Password: set"), std::string::npos) << r.out;
  EXPECT_NE(Run("list out/prog.exe").out.find("a.txt"), std::string::npos);
  EXPECT_EQ(Run("test out/prog.exe").code, 0);
  EXPECT_EQ(Run("extract out/prog.exe -o x --password-file bad").code, 1);
  ASSERT_EQ(Run("extract out/prog.exe -o x --password-file pw").code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "x/a.txt"), "side data");

  r = Run("extract out/setup.1 -o y --password-file bad");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Sorry, incorrect password !"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path / "y"));
  ASSERT_EQ(Run("extract out/setup.1 -o y --password-file pw").code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "y/a.txt"), "side data");

  fs::remove(dir.path / "out/setup.1");
  for (const char* command : {"list", "info", "test", "extract"}) {
    r = Run(std::string(command) + " out/prog.exe");
    EXPECT_EQ(r.code, 1) << command;
    EXPECT_NE(r.err.find("setup.1\" is missing"), std::string::npos) << command << r.err;
  }
}

// The manual page section of a command (".SS create" up to the next section); "" gives the
// common options (".SH OPTIONS" up to the first command's).
std::string PageSection(const std::string& page, const std::string& command) {
  const std::string head = command.empty() ? ".SH OPTIONS\n" : ".SS " + command + "\n";
  const size_t from = page.find(head);
  if (from == std::string::npos) return {};
  const size_t to = page.find("\n.S", from + head.size());
  return std::regex_replace(page.substr(from, to - from), std::regex("\\\\-"), "-");
}

// The options of a help text and the numbers their descriptions give ("1 to 64", code pages).
void OptionsAndNumbers(const std::string& text, std::set<std::string>& options,
                       std::set<std::string>& numbers) {
  const std::regex option("--[a-z][a-z-]+"), number("\\b[0-9]+( to [0-9]+)?\\b");
  const std::string plain = std::regex_replace(text, std::regex("\\[[0-9 -]+\\]"), "");
  for (std::sregex_iterator i(plain.begin(), plain.end(), option), end; i != end; ++i)
    options.insert(i->str());
  for (std::sregex_iterator i(plain.begin(), plain.end(), number), end; i != end; ++i)
    numbers.insert(i->str());
}

// The manual page in full: each command's section holds exactly the options its --help gives,
// with the same ranges and code pages; every command is described.
TEST_F(Pack, HelpMatchesTheManualPage) {
  const std::string page = test::ReadFile(LUMO_MANUAL_PAGE);
  ASSERT_FALSE(page.empty());
  std::set<std::string> common, commonNumbers;
  OptionsAndNumbers(Run("--help").out.substr(Run("--help").out.find("Options:")), common,
                    commonNumbers);
  for (const char* sub : {"", "create", "list", "test", "info", "extract"}) {
    SCOPED_TRACE(sub);
    Result r = Run(std::string(sub) + " --help");
    ASSERT_EQ(r.code, 0);
    std::set<std::string> inHelp, helpNumbers, inPage, pageNumbers, unused;
    OptionsAndNumbers(r.out.substr(r.out.find("Options:")), inHelp, helpNumbers);
    if (*sub) {
      EXPECT_NE(page.find(std::string(".B ") + sub), std::string::npos);
      for (const std::string& o : common) inHelp.erase(o);
      inHelp.erase("--help");
    }
    OptionsAndNumbers(PageSection(page, sub), inPage, pageNumbers);
    EXPECT_EQ(inHelp, inPage);
    for (const std::string& n : helpNumbers)
      EXPECT_NE(pageNumbers.count(n), 0u) << n << " of --help not in the page";
  }
  for (const char* page_has : {"does not encrypt", "1250 to 1258", "874", "932", "950"})
    EXPECT_NE(page.find(page_has), std::string::npos) << page_has;
  EXPECT_NE(Run("--help").out.find("does not encrypt"), std::string::npos);
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// In Shift JIS the second byte of a character may be '\': names are checked on the decoded text,
// never split at such a byte, and stored whole after the root, which the extractor splits from.
TEST_F(Pack, DoubleByteNamesCheckedAsText) {
  const std::string so = "\xE3\x82\xBD";  // 0x83 0x5C in code page 932
  const std::string deep = std::string(60, 'd') + "/" + std::string(40, 'e') + "/";
  Write(deep + so + so + ".txt", "sjis");
  ASSERT_EQ(Run("create s.exe --codepage 932 --stub stub.bin " + deep + so + so + ".txt").code, 0);
  Result r = Run("test s.exe --codepage 932");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  Bytes image = Image("s.exe");
  EntryHeader e;
  std::memcpy(e.bytes, image.data() + test::Get32(image, image.size() - 644 + 16) + 5, 164);
  ShortText stored = e.StoredPath();
  EXPECT_EQ(std::string(stored.data(), stored.data() + stored.size()), "C:\\\x83\x5C\x83\x5C.txt");
  ASSERT_EQ(Run("extract s.exe --codepage 932 -o x").code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "x" / (so + so + ".txt")), "sjis");
}

}  // namespace
}  // namespace lumo
