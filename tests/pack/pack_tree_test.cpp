// lumo-pack with folder trees: layout 2 chosen when the content needs it, trees and names kept
// exactly, links and clashing paths refused before anything is written.
#include <fcntl.h>
#include <sys/stat.h>

#include "pack_fixture.h"

namespace lumo {
namespace {

class PackTree : public Pack {
 protected:
  // The four bytes the archive body starts with.
  std::string BodyStart(const std::string& exe) {
    // Reads a 32-bit value, in host byte order, 16 bytes into the trailer (the last kTrailerSize
    // bytes of the image). It uses that value as the offset where the body starts and returns the
    // four bytes found there.
    const Bytes image = Image(exe);
    int32_t start;
    std::memcpy(&start, image.data() + image.size() - kTrailerSize + 16, 4);
    return std::string(image.begin() + start, image.begin() + start + 4);
  }
};

// Returns -1 when stat fails. A missing extracted file then fails the date comparison, because
// every stamp the tests set is at least 1500000000.
time_t MTime(const fs::path& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? st.st_mtime : -1;
}

TEST_F(PackTree, UnicodeTreeRoundTripsWithDates) {
  // The Cyrillic entry is 3 << 20 = 3145728 bytes of 'r' plus "long", 3145732 bytes in all. Every
  // file is nested under "pkg", so the create call only needs the one argument.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"pkg/readme.txt", "top"},
      {"pkg/データ/日本語の名前.txt", "Japanese"},
      {"pkg/Документы/Отчёт.doc", std::string(3 << 20, 'r') + "long"},
      {"pkg/Ελληνικά/αρχείο/σημείωση.md", "Greek, three levels"},
      {"pkg/emoji/🎉 party 🎈.txt", "emoji"},
  };
  // Each file gets a modification time one hour after the one before it: 1500000000, 1500003600,
  // and so on up to 1500014400 for the fifth. The check below replays the same sequence, so it
  // depends on the vector's order.
  time_t stamp = 1500000000;
  for (const auto& [name, data] : files) {
    Write(name, data);
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    // Flags 0 sets both access and modification time on the file itself. The result is not
    // checked.
    utimensat(AT_FDCWD, (dir.path / name).c_str(), times, 0);
    stamp += 3600;
  }
  // The empty folder holds no file. The test therefore checks it separately: as "pkg/empty/" in
  // the listing and as a directory after extraction.
  fs::create_directories(dir.path / "pkg" / "empty");
  ASSERT_EQ(Run("create out.exe --stub stub.bin -- pkg").code, 0);
  EXPECT_EQ(BodyStart("out.exe"), "LUM2");
  const std::string list = Run("list out.exe").out;
  for (const auto& [name, data] : files) EXPECT_NE(list.find(name), std::string::npos) << name;
  EXPECT_NE(list.find("pkg/empty/"), std::string::npos) << list;
  EXPECT_EQ(Run("test out.exe").code, 0);
  ASSERT_EQ(Run("extract out.exe -o x").code, 0);
  // The counter is reset so the stamps are compared in the same order they were written.
  stamp = 1500000000;
  for (const auto& [name, data] : files) {
    EXPECT_EQ(test::ReadFile(dir.path / "x" / name), data) << name;
    EXPECT_EQ(MTime(dir.path / "x" / name), stamp) << name;
    stamp += 3600;
  }
  EXPECT_TRUE(fs::is_directory(dir.path / "x" / "pkg" / "empty"));
}

TEST_F(PackTree, LayoutFollowsTheContent) {
  Write("a.txt", "a");
  Write("tree/b.txt", "b");
  // Creates 1001 empty files, one more than the "more than 1000 files" case describes.
  for (int i = 0; i < 1001; ++i) Write("many/f" + std::to_string(i), "");
  struct Case {
    const char* label;
    std::string args;
    std::string start;  // "LUM2", or the first layout's entry count
  } cases[] = {
      {"flat files", "a.txt", std::string("\x01\0\0\0", 4)},
      {"a folder", "tree", "LUM2"},
      {"asked for", "--layout 2 a.txt", "LUM2"},
      {"a name outside the code page", "'\xCE\xA9.txt'", "LUM2"},
      {"more than 1000 files", "many/f*", "LUM2"},
  };
  // Written before the loop because one of the cases names this file.
  Write("\xCE\xA9.txt", "omega");
  // Every case writes over the same out.exe, and each one is checked before the next case runs.
  for (const Case& c : cases) {
    ASSERT_EQ(Run("create out.exe --stub stub.bin " + c.args).code, 0) << c.label;
    EXPECT_EQ(BodyStart("out.exe"), c.start) << c.label;
    EXPECT_EQ(Run("test out.exe").code, 0) << c.label;
  }
  // A folder needs layout 2, so forcing layout 1 must fail with exit code 2 and a message that
  // mentions the layout.
  const Result r = Run("create no.exe --layout 1 --stub stub.bin tree");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("layout"), std::string::npos) << r.err;
}

TEST_F(PackTree, RefusedBeforeAnythingIsWritten) {
  // The existing out.exe holds "old", so each refused case can show it left the output untouched.
  Write("out.exe", "old");
  struct Case {
    const char* label;
    void (*make)(const fs::path&);
    const char* args;
    const char* said;
  } cases[] = {
      {"a link to a file outside",
       [](const fs::path& d) {
         fs::create_directories(d / "t");
         // The link points at an absolute path outside the temp folder. Creating it does not
         // require its target to exist.
         fs::create_symlink("/etc/hostname", d / "t" / "host");
       },
       "t", "link"},
      {"a link to a folder outside",
       [](const fs::path& d) {
         fs::create_directories(d / "t");
         fs::create_directory_symlink("/etc", d / "t" / "etc");
       },
       "t", "link"},
      {"the same path but for case",
       [](const fs::path& d) {
         // The two paths differ only by case, and both are passed as separate arguments.
         fs::create_directories(d / "one" / "pkg");
         fs::create_directories(d / "two" / "PKG");
       },
       "one/pkg two/PKG", "same path"},
      {"a device name in a folder",
       [](const fs::path& d) { fs::create_directories(d / "t" / "aux"); }, "t", "t/aux"},
      {"a name with a colon",
       [](const fs::path& d) {
         fs::create_directories(d / "t");
         test::WriteFile(d / "t" / "a:b", std::string("x"));
       },
       "t", "a:b"},
  };
  for (const Case& c : cases) {
    // Each case builds its own tree. The remove_all at the end of the loop clears "t", "one" and
    // "two", otherwise the next case's symlink creation would throw on an existing path.
    c.make(dir.path);
    const Result r = Run(std::string("create out.exe --stub stub.bin ") + c.args);
    EXPECT_EQ(r.code, 2) << c.label;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.label << "\n" << r.err;
    EXPECT_EQ(test::ReadFile(dir.path / "out.exe"), "old") << c.label;
    // No side file may appear either.
    EXPECT_FALSE(fs::exists(dir.path / "setup.1")) << c.label;
    for (const char* d : {"t", "one", "two"}) fs::remove_all(dir.path / d);
  }
}

// The password of a layout-2 archive is kept in UTF-8: a name in any script works.
TEST_F(PackTree, PasswordInAnyScript) {
  Write("tree/a.txt", "secret");
  Write("pw", "пароль🔑\n");
  // The wrong password is the right one without its last character, so a prefix of the correct
  // password must still be refused.
  Write("wrong", "пароль\n");
  ASSERT_EQ(Run("create out.exe --stub stub.bin --password-file pw tree").code, 0);
  // The password text must not appear in the info output.
  EXPECT_EQ(Run("info out.exe").out.find("пароль"), std::string::npos);
  // A wrong password gives exit code 1, not the 2 that refused input gives, and no part of the
  // tree may be extracted.
  EXPECT_EQ(Run("extract out.exe -o bad --password-file wrong").code, 1);
  EXPECT_FALSE(fs::exists(dir.path / "bad" / "tree"));
  ASSERT_EQ(Run("extract out.exe -o good --password-file pw").code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "good" / "tree" / "a.txt"), "secret");
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// A layout-2 program half carries its side file's SHA-256: a swapped "setup.1" is refused
// before anything is written, whichever layout it has.
TEST_F(PackTree, SideFileBoundToItsProgram) {
  Write("tree/a.txt", "mine");
  Write("other/b.txt", "theirs");
  Write("flat.txt", "flat");
  fs::create_directories(dir.path / "pair");
  fs::create_directories(dir.path / "swap2");
  fs::create_directories(dir.path / "swap1");
  // Each archive goes in its own folder because "setup.1" is written beside its program. The
  // "swap1" source is a single flat file and "swap2" a folder, which gives one side file of each
  // layout.
  ASSERT_EQ(Run("create pair/p.exe --side-file --stub stub.bin tree").code, 0);
  ASSERT_EQ(Run("create swap2/p.exe --side-file --stub stub.bin other").code, 0);
  ASSERT_EQ(Run("create swap1/p.exe --side-file --stub stub.bin flat.txt").code, 0);
  ASSERT_EQ(Run("extract pair/p.exe -o ok").code, 0);
  EXPECT_EQ(test::ReadFile(dir.path / "ok" / "tree" / "a.txt"), "mine");
  for (const char* from : {"swap2", "swap1"}) {
    // Each pass overwrites the pair's side file, so by the second pass the original is already
    // gone. Extraction must refuse both replacements.
    fs::copy_file(dir.path / from / "setup.1", dir.path / "pair" / "setup.1",
                  fs::copy_options::overwrite_existing);
    const Result r = Run("extract pair/p.exe -o bad");
    EXPECT_EQ(r.code, 1) << from;
    EXPECT_NE(r.err.find("setup.1 is not the one"), std::string::npos) << r.err;
    // A refused extraction may leave "bad" absent or empty, but must not put anything in it.
    EXPECT_TRUE(!fs::exists(dir.path / "bad") || fs::is_empty(dir.path / "bad")) << from;
  }
}

}  // namespace
}  // namespace lumo
