/*
 * Checks the 644-byte settings record that ends a program image: its archive marker and none
 * marker, length-prefixed text fields cut to their capacity, reading the record from a file, and
 * opening the archive body either inside the program or from a side file. It also covers the path
 * helpers, code-page conversions that give the whole text or refuse it, and how the text for the
 * WEB button is classed. Most tests run a table of cases in a loop and stream each case's label
 * into its expectations, so a failure names its case.
 */
#include "archive/trailer.h"
#include "archive/web_address.h"

#include <gtest/gtest.h>

#include <cstring>

#include "archive/scrambler.h"
#include "archive_fixture.h"

namespace lumo {
namespace {

using test::Bytes;

// HasArchiveMarker expects a length byte of 7 followed by these seven upper-case letters. The
// length-8 and length-6 cases show that the length byte must match in either direction. The
// lower-case case shows that letter case counts. The filler case writes bytes after the text and
// still passes, so those bytes are not examined.
TEST(SettingsTrailer, MarkerCases) {
  struct Case {
    const char* label;
    Bytes marker;
    bool present;
  } cases[] = {
      {"exact", {7, 'Z', 'U', 'B', 'S', 'E', 'L', 'F'}, true},
      {"exact, filler not looked at", {7, 'Z', 'U', 'B', 'S', 'E', 'L', 'F', 'x', 0xFF, 1}, true},
      {"length 8", {8, 'Z', 'U', 'B', 'S', 'E', 'L', 'F', 'X'}, false},
      {"lower case", {7, 'z', 'u', 'b', 's', 'e', 'l', 'f'}, false},
      {"length 6", {6, 'Z', 'U', 'B', 'S', 'E', 'L', 'F'}, false},
      {"all zero", {}, false},
  };
  for (const Case& c : cases) {
    SettingsTrailer t = test::EmptyTrailer();
    // The all-zero case copies nothing, so the field stays as EmptyTrailer made it.
    if (!c.marker.empty()) std::memcpy(t.Marker, c.marker.data(), c.marker.size());
    EXPECT_EQ(HasArchiveMarker(t), c.present) << c.label;
  }
}

// The none marker is a one-byte text holding 0xA7. A zero length does not match, a longer text
// that starts with 0xA7 does not match, and neither does a different byte. StoreNoneMarker then
// writes a marker to a second field, and IsNoneMarker must recognise it there.
TEST(SettingsTrailer, NoneMarkerCases) {
  struct Case {
    const char* label;
    Bytes field;
    bool none;
  } cases[] = {
      {"01 A7", {0x01, 0xA7}, true},
      {"empty", {0x00, 0xA7}, false},
      {"longer, starting with A7", {0x02, 0xA7, 0xA7}, false},
      {"01 A6", {0x01, 0xA6}, false},
  };
  for (const Case& c : cases) {
    SettingsTrailer t = test::EmptyTrailer();
    // Only the bytes of the case are copied. The rest of the Password field keeps what
    // EmptyTrailer put there.
    std::memcpy(t.Password, c.field.data(), c.field.size());
    EXPECT_EQ(IsNoneMarker(t.Password), c.none) << c.label;
  }
  SettingsTrailer t = test::EmptyTrailer();
  StoreNoneMarker(t, TrailerField::RunCommand);
  EXPECT_TRUE(IsNoneMarker(t.RunCommand));
}

// A length byte above the field's capacity is cut to the capacity: nothing beyond the field.
TEST(SettingsTrailer, LengthByteCutToCapacity) {
  // Each field's capacity is one less than its size in the record, because the first byte holds
  // the length. For example, Title has capacity 40.
  struct Case {
    TrailerField field;
    size_t capacity;
  } cases[] = {{TrailerField::Title, 40},        {TrailerField::DestFolder, 80},
               {TrailerField::Description, 200}, {TrailerField::AboutText, 70},
               {TrailerField::RunCommand, 60},   {TrailerField::WebAddress, 100},
               {TrailerField::Password, 32}};
  for (const Case& c : cases) {
    SettingsTrailer t = test::EmptyTrailer();
    // The whole record is filled with 0xEE first. If StoredField read past its own field, it would
    // return 0xEE instead of 'a', so the byte check below would catch it.
    std::memset(&t, 0xEE, sizeof t);
    FieldInfo info = TrailerFieldInfo(c.field);
    uint8_t* f = reinterpret_cast<uint8_t*>(&t) + info.offset;
    std::memset(f + 1, 'a', info.size - 1);
    // A length byte of 255 is larger than every capacity in the table. StoredField must therefore
    // return exactly the capacity, for example 40 bytes for Title.
    f[0] = 255;
    ShortText stored = StoredField(t, c.field);
    ASSERT_EQ(stored.size(), c.capacity);
    for (size_t i = 0; i < stored.size(); ++i) ASSERT_EQ(stored[i], 'a');
    // PlainField decodes the stored bytes and keeps their count, so it too stops at the capacity.
    EXPECT_EQ(PlainField(t, c.field).size(), c.capacity);
  }
  Bytes marker(16, 0xFF);
  // For a bare 16-byte buffer, FieldText's capacity is 16 minus the length byte, which is 15, even
  // though the length byte says 255.
  EXPECT_EQ(FieldText(marker.data(), marker.size()).size(), 15u);
}

// The length byte holds the plain length, 12. The first text byte stored is 0xfb, not the plain
// first letter, which shows the stored bytes are transformed. PlainField reverses the transform.
// Password has a capacity of 32, so 33 bytes are refused and 32 are accepted.
TEST(SettingsTrailer, FieldsRoundTripAndRefuseTooLong) {
  SettingsTrailer t = test::EmptyTrailer();
  ShortText title("Lumo Archive", 12);
  ASSERT_TRUE(StorePlainField(t, TrailerField::Title, title));
  EXPECT_EQ(t.Title[0], 12);
  EXPECT_EQ(t.Title[1], 0xfb);
  EXPECT_TRUE(PlainField(t, TrailerField::Title).Equals(title));
  std::string tooLong(33, 'p');
  EXPECT_FALSE(StorePlainField(t, TrailerField::Password, ShortText(tooLong.data(), 33)));
  EXPECT_TRUE(StorePlainField(t, TrailerField::Password, ShortText(tooLong.data(), 32)));
}

TEST(ReadSettingsTrailer, FromFiles) {
  test::TempDir dir;
  SettingsTrailer written = test::EmptyTrailer();
  StorePlainField(written, TrailerField::Title, ShortText("T", 1));
  const Bytes body = test::MakeBody({{"a", "x"}}).bytes;
  // The image is 100 stub bytes, then the body, then the record. The record read back must equal
  // the last 644 bytes.
  Bytes program = test::MakeProgram(Bytes(100, 0x90), body, written);
  test::WriteFile(dir.path / "prog", program);
  SettingsTrailer t;
  ASSERT_TRUE(ReadSettingsTrailerAt((dir.path / "prog").c_str(), t).ok());
  EXPECT_EQ(std::memcmp(&t, program.data() + program.size() - 644, 644), 0);
  EXPECT_TRUE(HasArchiveMarker(t));
  // The body ends right before the record. For a program of N bytes, the body starts at N - 644 -
  // body.size().
  EXPECT_EQ(t.BodyStart, static_cast<int32_t>(program.size() - 644 - body.size()));

  // Shorter than the record: all zeros, no error.
  test::WriteFile(dir.path / "short", Bytes(643, 0x55));
  // 643 bytes is one byte short of the record. The read still succeeds and leaves the record
  // zeroed, with none of the 0x55 file bytes copied into it.
  ASSERT_TRUE(ReadSettingsTrailerAt((dir.path / "short").c_str(), t).ok());
  EXPECT_EQ(t.Marker[0], 0);
  EXPECT_EQ(t.BodyLast, 0);

  // Missing, or a folder: "Internal error" and an all-zero record.
  std::memset(&t, 1, sizeof t);
  // The record was filled with 1s beforehand, so finding zeros proves that a failed read clears
  // the record.
  Status s = ReadSettingsTrailerAt((dir.path / "missing").c_str(), t);
  EXPECT_STREQ(s.text(), "Internal error");
  EXPECT_EQ(t.Title[0], 0);
  // A folder path fails the same way as a missing file.
  EXPECT_STREQ(ReadSettingsTrailerAt(dir.path.c_str(), t).text(), "Internal error");
}

TEST(OpenArchiveSource, SelfContainedAndSideFile) {
  test::TempDir dir;
  std::string prog = (dir.path / "prog").string();
  SettingsTrailer t = test::EmptyTrailer();

  // Marker present: offsets as stored, not compared with the file size.
  StoreBodyPlace(t, 1 << 30, 5);
  test::WriteFile(prog, std::string(700, 'p'));
  ArchiveSource source;
  ASSERT_TRUE(OpenArchiveSourceAt(t, prog.c_str(), source).ok());
  EXPECT_EQ(source.BodyStart, 1 << 30);
  EXPECT_EQ(source.BodyLast, 5);
  source.Close();

  std::string missing = (dir.path / "gone").string();
  // When the program file cannot be opened, the message ends with the path given, and the source
  // is left closed.
  EXPECT_EQ(std::string(OpenArchiveSourceAt(t, missing.c_str(), source).text()),
            "LOADER: Could not open the file, " + missing);
  EXPECT_FALSE(source.IsOpen());

  // Marker absent: "setup.1" beside the program.
  t = test::EmptyTrailer();
  // Without the marker, the body must come from "setup.1" in the program's folder. That file does
  // not exist yet, so opening fails.
  EXPECT_STREQ(OpenArchiveSourceAt(t, prog.c_str(), source).text(), "Internal error");
  test::WriteFile(dir.path / "setup.1", std::string(""));
  ASSERT_TRUE(OpenArchiveSourceAt(t, prog.c_str(), source).ok());
  EXPECT_EQ(source.BodyStart, 0);
  // For a side file, the body covers the whole file: BodyStart is 0 and BodyLast is size - 1. An
  // empty file therefore gives -1, and a 10-byte file gives 9.
  EXPECT_EQ(source.BodyLast, -1);
  source.Close();
  test::WriteFile(dir.path / "setup.1", std::string(10, 's'));
  ASSERT_TRUE(OpenArchiveSourceAt(t, prog.c_str(), source).ok());
  EXPECT_EQ(source.BodyLast, 9);
  // The body read then fails on the count of an empty side file.
  std::filesystem::remove(dir.path / "setup.1");
  std::filesystem::create_directory(dir.path / "setup.1");
  // The source opened from the 10-byte file is closed before the next attempt, which now meets a
  // folder named "setup.1".
  source.Close();
  EXPECT_STREQ(OpenArchiveSourceAt(t, prog.c_str(), source).text(), "Internal error");
}

// FolderPart keeps everything up to and including the last '/', and gives an empty text for a bare
// name. AddTrailingBackslash adds a '/' only when one is missing and leaves an empty path empty,
// whatever its name says.
TEST(Paths, FolderPartAndTrailingSeparator) {
  PathText p;
  FolderPart("/a/b/prog", p);
  EXPECT_STREQ(p.c_str(), "/a/b/");
  RemoveTrailingBackslash(p);
  EXPECT_STREQ(p.c_str(), "/a/b");
  AddTrailingBackslash(p);
  AddTrailingBackslash(p);
  EXPECT_STREQ(p.c_str(), "/a/b/");
  FolderPart("prog", p);
  EXPECT_STREQ(p.c_str(), "");
  AddTrailingBackslash(p);
  EXPECT_STREQ(p.c_str(), "");
}

TEST(Paths, Cp1252ToUtf8) {
  const uint8_t bytes[] = {'A', 0xE9, 0x80, 0x9F, 0xFF};
  PathText p;
  // Each of the four bytes above 0x7F becomes a multi-byte UTF-8 sequence, so five input bytes
  // give ten output bytes here. A zero byte inside the given length is refused.
  ASSERT_TRUE(AnsiToPath(bytes, sizeof bytes, p));
  EXPECT_STREQ(p.c_str(), "A\xC3\xA9\xE2\x82\xAC\xC5\xB8\xC3\xBF");
  const uint8_t withZero[] = {'a', 0, 'b'};
  EXPECT_FALSE(AnsiToPath(withZero, 3, p));
}

// The one conversion of archive texts: the whole text or nothing. A zero byte refuses it (it
// would end the text early for every call it reaches), and so does a text that does not fit:
// never a shorter, different text.
TEST(Paths, CodePageToTextWholeOrNothing) {
  struct Case {
    const char* label;
    unsigned codePage;
    std::string bytes;
    size_t cap;
    // cap counts room for the terminating zero, so a text of n bytes needs a cap of n + 1. For
    // example, "abc" fits a cap of 4, but "abcd" does not.
    int length;  // -1: refused
    std::string text;
  };
  const Case cases[] = {
      {"1252 by the table", 1252, "caf\xE9", 16, 5, "caf\xC3\xA9"},
      {"932 through iconv", 932, "\x83\x5C", 16, 3, "\xE3\x82\xBD"},
      {"UTF-8 as it is", kUtf8CodePage, "\xD0\x9F", 16, 2, "\xD0\x9F"},
      {"empty", kAnsiCodePage, "", 1, 0, ""},
      {"exactly fits", 1252, "abc", 4, 3, "abc"},
      {"one too many", 1252, "abcd", 4, -1, ""},
      {"grows past the room (UTF-8 of 1252)", 1252, "\xE9\xE9", 4, -1, ""},
      {"a zero byte", 1252, std::string("a\0b", 3), 16, -1, ""},
      {"a zero byte in UTF-8", kUtf8CodePage, std::string("a\0b", 3), 16, -1, ""},
      {"a zero byte at the end", 932, std::string("a\0", 2), 16, -1, ""},
      {"broken UTF-8", kUtf8CodePage, "\xC3", 16, -1, ""},
      {"a lead byte alone", 932, "\x83", 16, -1, ""},
      {"no room at all", 1252, "a", 0, -1, ""},
  };
  for (const Case& c : cases) {
    char out[16];
    // out is filled with 'x' first, so a refused conversion must still write a terminator at
    // out[0]. The expected text for every refused case is empty.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(CodePageToText(c.codePage, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                             c.bytes.size(), out, c.cap),
              c.length)
        << c.label;
    // With a cap of 0, not even a terminator fits, so out stays all 'x' and is not read as a
    // string.
    if (c.cap > 0) {
      EXPECT_EQ(std::string(out), c.text) << c.label;
    }
  }
}

// Text into a code page only when nothing is lost; 1252 by the one table, others by iconv.
TEST(Paths, PathToCodePageIsLossless) {
  struct Case {
    const char* label;
    unsigned codePage;
    std::string text;  // UTF-8
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"1252 euro and e acute", 1252, "\xE2\x82\xAC\xC3\xA9", true, "\x80\xE9"},
      {"ANSI is 1252 here", kAnsiCodePage, "\xC5\xB8", true, "\x9F"},
      {"1252 has no Cyrillic", 1252, "\xD0\x9F", false, ""},
      {"932 katakana so", 932, "\xE3\x82\xBD", true, "\x83\x5C"},
      {"932 has no e acute", 932, "\xC3\xA9", false, ""},
      {"65001 copies UTF-8", kUtf8CodePage, "\xD0\x9F", true, "\xD0\x9F"},
      {"65001 refuses broken UTF-8", kUtf8CodePage, "\xC3", false, ""},
      {"1252 refuses broken UTF-8", 1252, "\xE9", false, ""},
      {"empty", 932, "", true, ""},
  };
  for (const Case& c : cases) {
    uint8_t out[16];
    // n starts at 99, so each successful call must set it to the real byte count.
    size_t n = 99;
    EXPECT_EQ(PathToCodePage(c.codePage, c.text.c_str(), c.text.size(), out, sizeof out, n), c.ok)
        << c.label;
    if (c.ok) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes) << c.label;
    }
  }
  uint8_t small[1];
  size_t n = 0;
  EXPECT_FALSE(PathToCodePage(1252, "ab", 2, small, 1, n)) << "does not fit";
  // Both texts convert to two bytes, which do not fit a one-byte buffer, so both calls are refused
  // rather than cut short.
  EXPECT_FALSE(PathToCodePage(932, "\xE3\x82\xBD", 3, small, 1, n)) << "does not fit";
  // Every 1252 byte comes back through the table both ways.
  for (int b = 1; b < 256; ++b) {
    // The loop starts at 1 because a zero byte is refused. Each other byte must convert to a path
    // and back to itself through the 1252 table.
    const uint8_t byte = static_cast<uint8_t>(b);
    PathText p;
    ASSERT_TRUE(CodePageToPath(1252, &byte, 1, p)) << b;
    uint8_t back = 0;
    ASSERT_TRUE(PathToCodePage(1252, p.c_str(), p.size(), &back, 1, n)) << b;
    EXPECT_EQ(back, byte);
  }
}

// What the WEB button opens: an address with a web scheme, or a host name opened as http.
TEST(WebAddress, Kinds) {
  struct Case {
    const char* text;
    WebAddressKind kind;
  };
  const Case cases[] = {
      {"http://example.com", WebAddressKind::Address},
      {"HTTPS://example.com/a?b#c", WebAddressKind::Address},
      {"mailto:someone@example.com", WebAddressKind::Address},
      {"ftp://files.example.com/", WebAddressKind::Address},
      {"http://", WebAddressKind::Other},
      {"www.example.org", WebAddressKind::HostName},
      {"WWW.example.com/path", WebAddressKind::HostName},
      {"example.com/path", WebAddressKind::Other},
      {"notepad.exe", WebAddressKind::Other},
      {"www.exe", WebAddressKind::HostName},
      {"www.example.org:8080/x", WebAddressKind::HostName},
      {"www.caf\xE9.example", WebAddressKind::HostName},
      {"C:\\Windows\\notepad.exe", WebAddressKind::Other},
      {"C:/Windows/notepad.exe", WebAddressKind::Other},
      {"file:C:/x.txt", WebAddressKind::Other},
      {"file:///C:/x.txt", WebAddressKind::Other},
      {"javascript:alert(1)", WebAddressKind::Other},
      {"\\\\server\\share\\x.exe", WebAddressKind::Other},
      {"homepage", WebAddressKind::Other},
      {"www.example.org/a b", WebAddressKind::Other},
      {"\"www.example.org\"", WebAddressKind::Other},
      {".example.org", WebAddressKind::Other},
      {"www..org", WebAddressKind::Other},
      {"www.", WebAddressKind::Other},
      {"example.org:", WebAddressKind::Other},
      {"", WebAddressKind::Other},
  };
  for (const Case& c : cases) {
    // The classifier takes bytes and a length, so the length is counted up to the terminator. The
    // empty case gives 0.
    size_t n = 0;
    while (c.text[n]) ++n;
    EXPECT_EQ(ClassifyWebAddress(reinterpret_cast<const uint8_t*>(c.text), n), c.kind) << c.text;
  }
}

}  // namespace
}  // namespace lumo
