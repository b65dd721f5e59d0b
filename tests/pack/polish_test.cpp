// lumo-pack beside zip, 7z and tar: names compared as Windows compares them, the output kept out
// of its own input, wrong input named, the system's reason, warnings for settings the window
// cannot honour, --quiet, --json, a password from standard input, all ANSI code pages.
#include <regex>

#include "pack_fixture.h"
#include "tools/lumo-pack/json.h"
#include "tools/lumo-pack/names.h"
#include "tools/lumo-pack/shown.h"

namespace lumo {
namespace {

using Polish = Pack;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A Windows program head whose one section ends at byte 1024, the rest zeros.
Bytes ProgramStub() {
  Bytes s(1024, 0);
  s[0] = 'M', s[1] = 'Z', s[60] = 64;
  std::memcpy(&s[64], "PE\0\0", 4);
  s[64 + 4] = 0x4c, s[64 + 5] = 0x01, s[64 + 6] = 1;  // i386, one section, no optional header
  test::Put32(s, 88 + 16, 512);                       // raw size
  test::Put32(s, 88 + 20, 512);                       // raw offset
  return s;
}

TEST(WindowsUpperCase, TheTableWindowsComparesNamesWith) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"abc.txt", "ABC.TXT"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // été: ÉTÉ
      {"\xC3\xBF", "\xC5\xB8"},                    // ÿ: Ÿ, another length
      {"\xCE\xB1\xCF\x89", "\xCE\x91\xCE\xA9"},    // αω: ΑΩ
      {"\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81"},    // жё: ЖЁ
      {"\xC9\x90", "\xE2\xB1\xAF"},                // ɐ: Ɐ, two bytes to three
      {"\xEF\xBD\x81", "\xEF\xBC\xA1"},            // fullwidth a: A
      // Kept: the micro sign, dotless i, long s, final sigma, sharp s, a title-case digraph.
      {"\xC2\xB5\xC4\xB1\xC5\xBF\xCF\x82\xC3\x9F\xC7\x85",
       "\xC2\xB5\xC4\xB1\xC5\xBF\xCF\x82\xC3\x9F\xC7\x85"},
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\xA8"},  // outside the BMP: kept
      {"a\xFF"
       "b\xC3",
       "A\xFF"
       "B\xC3"},  // not UTF-8: bytes kept
  };
  for (const Case& c : cases) EXPECT_EQ(pack::WindowsUpperCase(c.in), c.out) << c.in;
}

// Names that are one file on Windows are refused as duplicates, whatever their script.
TEST_F(Polish, DuplicatesByWindowsCase) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T\xC3\x89.txt", true},  // été, ÉTÉ
      {"\xCE\xB1.txt", "\xCE\x91.TXT", true},                    // α, Α
      {"\xD0\xB6.txt", "\xD0\x96.txt", true},                    // ж, Ж
      {"\xC4\xB1.txt", "I.txt", false},                          // ı, I: two files on Windows
      {"\xC3\x9F.txt", "SS.txt", false},                         // ß, SS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " " + c.b);
    Write("a/" + c.a, "one");
    Write("b/" + c.b, "two");
    Result r = Run("create out.exe --codepage raw -q --stub stub.bin " + Quote("a/" + c.a) + " " +
                   Quote("b/" + c.b));
    EXPECT_EQ(r.code, c.same ? 2 : 0) << r.err;
    if (c.same) {
      EXPECT_NE(r.err.find("the same name"), std::string::npos) << r.err;
    }
    fs::remove_all(dir.path / "a");
    fs::remove_all(dir.path / "b");
  }
  // Whole paths inside a folder (layout 2) likewise, folders and names.
  Write("t/\xC3\xA9t\xC3\xA9/a.txt", "one");
  Write("t/\xC3\x89T\xC3\x89/A.TXT", "two");
  Result r = Run("create out.exe -q --stub stub.bin t");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("the same path twice"), std::string::npos) << r.err;
}

// `create out.exe -- *` twice: the second run leaves the first output out, found by identity
// (also under another name), with a note; so does "setup.1" with --side-file.
TEST_F(Polish, OutputNeverPackedIntoItself) {
  Write("a.txt", "a");
  ASSERT_EQ(Run("create setup.exe --stub stub.bin a.txt").code, 0);
  fs::create_hard_link(dir.path / "setup.exe", dir.path / "alias.bin");
  Result r = Shell(std::string(LUMO_PACK_EXE) + " create setup.exe --stub stub.bin -- *");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("note: 'setup.exe' left out"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("note: 'alias.bin' left out"), std::string::npos) << r.err;
  Result list = Run("list setup.exe");
  EXPECT_EQ(list.out.find("setup.exe"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("a.txt"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("stub.bin"), std::string::npos) << list.out;

  // Inside a folder given (layout 2), too.
  Write("tree/sub/c.txt", "c");
  ASSERT_EQ(Run("create tree/sub/setup.exe -q --stub stub.bin tree").code, 0);
  r = Run("create tree/sub/setup.exe --stub stub.bin tree");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("note: 'tree/sub/setup.exe' left out"), std::string::npos) << r.err;
  list = Run("list tree/sub/setup.exe");
  EXPECT_EQ(list.out.find("setup.exe"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("tree/sub/c.txt"), std::string::npos) << list.out;

  fs::remove(dir.path / "alias.bin");
  Write("side/b.txt", "b");
  ASSERT_EQ(Run("create side/prog.exe --side-file --stub stub.bin side/b.txt").code, 0);
  r = Shell(std::string(LUMO_PACK_EXE) +
            " create side/prog.exe --side-file --stub stub.bin -- side/*");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("'side/setup.1' left out"), std::string::npos) << r.err;
  list = Run("list side/setup.1");
  EXPECT_EQ(list.out.find("prog.exe"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("setup.1"), std::string::npos) << list.out;
  // Nothing but the output: nothing to archive.
  r = Run("create lone.exe --stub stub.bin a.txt -q");
  ASSERT_EQ(r.code, 0);
  r = Run("create lone.exe --stub stub.bin lone.exe");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("no files to archive"), std::string::npos) << r.err;
}

// Files that are no archive are named for what they are; a program half keeps its own message.
TEST_F(Polish, WrongInputNamedForWhatItIs) {
  test::WriteFile(dir.path / "pe.exe", ProgramStub());
  Write("a.txt", std::string(3000, 'a'));
  ASSERT_EQ(Run("create full.exe --stub pe.exe a.txt").code, 0);
  const Bytes full = Image("full.exe");
  test::WriteFile(dir.path / "cut.exe", Bytes(full.begin(), full.end() - 700));
  test::WriteFile(dir.path / "cut2.exe", Bytes(full.begin(), full.begin() + 1100));
  Write("empty", "");
  Write("notes.txt", "just some text\nin two lines\n");
  fs::copy_file(LUMO_PACK_EXE, dir.path / "elf");
  fs::create_directory(dir.path / "folder");
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"empty", "'empty' is empty, not an archive"},
      {"notes.txt", "'notes.txt' is a text file, not an archive"},
      {"elf", "'elf' is an ELF program"},
      {"cut.exe", "'cut.exe' is an archive cut short"},
      {"cut2.exe", "'cut2.exe' is an archive cut short"},
      {"pe.exe", "'pe.exe' is a Windows program with no archive in it"},
      {"stub.bin", "'stub.bin' is not an archive"},
      {"missing.exe", "cannot open 'missing.exe': No such file or directory"},
      {"folder", "'folder' is a folder"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"list", "info", "test", "extract"}) {
      const std::string extra = std::string(command) == "extract" ? " -o x" : "";
      Result r = Run(std::string(command) + " " + c.file + extra);
      EXPECT_EQ(r.code, 1) << command << " " << c.file;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << command << " " << r.err;
      EXPECT_EQ(r.err.find("program half"), std::string::npos) << command << " " << r.err;
      EXPECT_EQ(r.err.find("LOADER"), std::string::npos) << command << " " << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(dir.path / "x"));
}

// Every failure says the system's reason.
TEST_F(Polish, SystemReasonOnFailures) {
  Write("a.txt", "a");
  fs::create_directory(dir.path / "folder");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"create nodir/setup.exe --stub stub.bin a.txt",
       "cannot write 'nodir/setup.exe': No such file or directory"},
      {"create out.exe --stub stub.bin missing.txt",
       "cannot read file 'missing.txt': No such file or directory"},
      {"create out.exe --stub folder a.txt", "cannot read stub 'folder': it is a folder"},
      {"create out.exe --stub nostub a.txt",
       "cannot read stub 'nostub': No such file or directory"},
      {"create out.exe --stub stub.bin a.txt --password-file nopw",
       "cannot read the password file 'nopw': No such file or directory"},
      {"extract ok.exe -o file/x", "cannot create the folder 'file/x': Not a directory"},
  };
  ASSERT_EQ(Run("create ok.exe -q --stub stub.bin a.txt").code, 0);
  Write("file", "in the way");
  for (const Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_NE(r.code, 0) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_FALSE(fs::exists(dir.path / "out.exe"));
}

// A failed extraction prints its cause beside the fixed text: a full disk (a file size limit
// gives the same short write), a target that cannot be replaced and a name that is no text of
// the code page each say what happened to which file.
TEST_F(Polish, ExtractFailuresSayWhy) {
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += "line " + std::to_string(i) + "\n";
  Write("big.bin", big);
  Write("\xC3\xA9t\xC3\xA9.txt", "summer");
  ASSERT_EQ(Run("create big.exe -q --stub stub.bin big.bin").code, 0);
  ASSERT_EQ(Run("create name.exe -q --stub stub.bin \xC3\xA9t\xC3\xA9.txt").code, 0);
  fs::create_directories(dir.path / "locked" / "big.bin");
  struct Case {
    const char* label;
    std::string command, text, cause;
  } cases[] = {
      {"full disk", "trap '' XFSZ; ulimit -f 64; " LUMO_PACK_EXE " extract big.exe -o full",
       "Your disk is probably full !",
       "full/big.bin: File too large (system error " + std::to_string(EFBIG) + ")"},
      {"a folder in the way", LUMO_PACK_EXE " extract big.exe -o locked", "Internal error",
       "locked/big.bin: is a folder"},
      {"a name that is no UTF-8", LUMO_PACK_EXE " extract name.exe -o name --codepage utf-8",
       "Internal error", "the stored name \"C:\\\\xe9t\\xe9.txt\": no text of the code page"},
  };
  for (const Case& c : cases) {
    Result r = Shell(c.command);
    EXPECT_EQ(r.code, 1) << c.label;
    EXPECT_EQ(r.err,
              "lumo-pack: extraction failed: " + c.text + "\nlumo-pack: cause: " + c.cause + "\n")
        << c.label;
  }
  EXPECT_TRUE(fs::is_directory(dir.path / "locked" / "big.bin"));
  for (const char* folder : {"full", "name"})
    EXPECT_TRUE(fs::is_empty(dir.path / folder)) << folder << ": no file, no temporary file";
}

// Settings the window cannot honour get one warning each; the archive is made all the same.
TEST_F(Polish, WarningsForSettingsTheWindowCannotHonour) {
  Write("setup.exe", "program");
  Write("\xC3\xA9t\xC3\xA9.txt", "summer");
  Write("tree/sub/x.txt", "in a folder");
  struct Case {
    std::string args;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"--run other.exe", "--run 'other.exe' names no file in the archive"},
      {"--run SETUP.EXE", nullptr},
      {"--run 'setup.exe /S'", nullptr},
      {"--dest CURRENT", "--dest 'CURRENT' is a folder of that name"},
      {"--dest Temp", "only 'TEMP', in capitals, names the temporary folder"},
      {"--dest courant", "only 'COURANT', in capitals, names the current folder"},
      {"--dest TEMP", nullptr},
      {"--dest COURANT", nullptr},
      {"--dest 'Acme Files'", nullptr},
      {"--dest 'C:\\Program Files\\Acme'", nullptr},
      {"--dest 'Acme\\App'", "the window creates only the last"},
      {"--dest 'TEMP\\App'", "TEMP is a keyword only alone"},
      {"--overwrite", "--overwrite is stored, but nothing reads it"},
      {"--codepage utf-8 --title caf\xC3\xA9", "--codepage utf-8: the window reads"},
      {"--codepage utf-8 " + Quote("\xC3\xA9t\xC3\xA9.txt"), "--codepage utf-8: the window reads"},
      {"--codepage utf-8 --title cafe", nullptr},
      {"--codepage utf-8 --layout 2 --title caf\xC3\xA9", nullptr},  // layout 2 holds UTF-8
      {"tree --run 'TREE\\sub\\x.txt'", nullptr},                    // folders kept
      {"tree --run 'tree\\x.txt'", "--run 'tree\\x.txt' names no file"},
      {"--run 'sub\\setup.exe'", "names no file"},  // the first layout drops folders
  };
  for (const Case& c : cases) {
    Result r = Run("create out.exe --stub stub.bin setup.exe " + c.args);
    EXPECT_EQ(r.code, 0) << c.args << "\n" << r.err;
    const std::string prefix = "lumo-pack: warning: ";
    if (!c.warning) {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << c.args << "\n" << r.err;
      continue;
    }
    EXPECT_EQ(Count(r.err, prefix), 1u) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.args << "\n" << r.err;
  }
  // Warnings are not quieted.
  EXPECT_NE(Run("create out.exe -q --stub stub.bin setup.exe --overwrite").err.find("warning"),
            std::string::npos);
}

// A one-line summary after create; --quiet leaves only warnings and errors.
TEST_F(Polish, SummaryAndQuiet) {
  Write("a.txt", std::string(10000, 'a'));
  Write("b.txt", "b");
  Result r = Run("create out.exe --stub stub.bin a.txt b.txt");
  ASSERT_EQ(r.code, 0);
  const auto size = fs::file_size(dir.path / "out.exe");
  char ratio[16];
  std::snprintf(ratio, sizeof ratio, "%.1f", 100.0 * double(size) / 10001);
  EXPECT_EQ(r.out, "created out.exe: 2 files, 10001 bytes in, " + std::to_string(size) +
                       " bytes out (" + ratio + "%)\n");
  EXPECT_EQ(r.err, "");
  for (const char* command :
       {"create out.exe --stub stub.bin a.txt b.txt --quiet",
        "-q create out.exe --stub stub.bin a.txt b.txt", "extract out.exe -o x -q"}) {
    r = Run(command);
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_EQ(r.out + r.err, "") << command;
  }
  EXPECT_EQ(test::ReadFile(dir.path / "x" / "b.txt"), "b");
}

// --password-file - takes the first line of standard input, for create and for extract.
TEST_F(Polish, PasswordFromStandardInput) {
  Write("a.txt", "secret data");
  const std::string exe = LUMO_PACK_EXE;
  Result r = Shell("{ printf 'open sesame\\n' | " + exe +
                   " create out.exe --stub stub.bin a.txt --password-file -; }");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Run("info out.exe").out.find("Password: set"), std::string::npos);
  r = Shell("{ printf 'wrong\\n' | " + exe + " extract out.exe -o x --password-file -; }");
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(fs::exists(dir.path / "x" / "a.txt"));
  r = Shell("{ printf 'open sesame\\r\\nmore' | " + exe +
            " extract out.exe -o x --password-file -; }");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadFile(dir.path / "x" / "a.txt"), "secret data");
}

TEST_F(Polish, HelpAsWindowsAndUnixAsk) {
  const std::string help = Run("--help").out;
  ASSERT_FALSE(help.empty());
  for (const char* ask : {"/?", "-h"}) {
    Result r = Run(Quote(ask));
    EXPECT_EQ(r.code, 0) << ask;
    EXPECT_EQ(r.out, help) << ask;
  }
  EXPECT_EQ(Run("create '/?'").out, Run("create --help").out);
}

TEST(Json, StringsAreValidJson) {
  EXPECT_EQ(pack::JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(pack::JsonString("\x1b[1m\x7f"), "\"\\u001b[1m\\u007f\"");
  EXPECT_EQ(pack::JsonString("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
            "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"");
  // Bytes that are no UTF-8 (a lone lead byte, a surrogate, an overlong form), one by one.
  EXPECT_EQ(pack::JsonString("\xE9t\xED\xA0\x80\xC0\xAF"),
            "\"\\u00e9t\\u00ed\\u00a0\\u0080\\u00c0\\u00af\"");
}

// One rule for both outputs: well-formed UTF-8 kept, control characters and each byte that is
// no UTF-8 escaped; only the form of the escape differs.
TEST(Shown, OneRuleForTerminalAndJson) {
  struct Case {
    std::string in, terminal, json;
  } cases[] = {
      {"plain \"q\" \\", "plain \"q\" \\", "plain \\\"q\\\" \\\\"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {std::string("\0\x1b\x7f", 3), "\\x00\\x1b\\x7f", "\\u0000\\u001b\\u007f"},
      {"\xC2\x9B\xC2\x80\xC2\xA0", "\\u009b\\u0080\xC2\xA0", "\\u009b\\u0080\xC2\xA0"},
      {"\x9b\x81", "\\x9b\\x81", "\\u009b\\u0081"},
      // Overlong, surrogate, past U+10FFFF, cut short: each byte on its own.
      {"\xE0\x80\xAF\xED\xA0\x80", "\\xe0\\x80\\xaf\\xed\\xa0\\x80",
       "\\u00e0\\u0080\\u00af\\u00ed\\u00a0\\u0080"},
      {"\xF4\x90\x80\x80x\xE2\x82", "\\xf4\\x90\\x80\\x80x\\xe2\\x82",
       "\\u00f4\\u0090\\u0080\\u0080x\\u00e2\\u0082"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack::Escaped(c.in, pack::Escape::Terminal), c.terminal) << c.terminal;
    EXPECT_EQ(pack::Escaped(c.in, pack::Escape::Json), c.json) << c.terminal;
  }
}

// list --json and info --json parse as JSON and hold the documented fields.
TEST_F(Polish, JsonListAndInfo) {
  if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  Write("a.txt", std::string(5000, 'a'));
  Write("\xC3\xA9t\xC3\xA9.txt", "summer");
  Write("pw", "secret\n");
  ASSERT_EQ(Run("create out.exe --stub stub.bin a.txt " + Quote("\xC3\xA9t\xC3\xA9.txt") +
                " --title 'Say \"hi\"' --run a.txt --password-file pw -q")
                .code,
            0);
  const std::string check =
      "python3 -c 'import json,sys\n"
      "l=json.load(open(\".l\")); i=json.load(open(\".i\"))\n"
      "assert l[\"kind\"]==\"self-contained\" and l[\"files\"]==2 and l[\"size\"]==5006, l\n"
      "assert l[\"layout\"]==1 and l[\"folders\"]==0 and not l[\"entries\"][0][\"folder\"], l\n"
      "assert [e[\"name\"] for e in "
      "l[\"entries\"]]==[\"C:\\\\a.txt\",\"C:\\\\\\u00e9t\\u00e9.txt\"], l\n"
      "assert l[\"entries\"][0][\"size\"]==5000 and l[\"packed\"]==sum(e[\"packed\"] for e in "
      "l[\"entries\"])\n"
      "assert i[\"title\"]==\"Say \\\"hi\\\"\" and i[\"run\"]==\"a.txt\" and i[\"password\"] is "
      "True, i\n"
      "assert i[\"entries\"]==2 and i[\"overwrite\"] is False and i[\"destination\"]==\"\", i\n"
      "assert set(i)>={\"archive\",\"kind\",\"body_start\",\"body_last\",\"description\",\"about\","
      "\"show_options\",\"web\"}, i'";
  const std::string page = test::ReadFile(LUMO_MANUAL_PAGE);
  for (const char* command : {"list", "info"}) {
    Result r = Run(std::string(command) + " --json out.exe");
    ASSERT_EQ(r.code, 0) << command;
    Write(std::string(".") + command[0], r.out);
    const std::regex key("\"([a-z_]+)\": ");
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), key), end; i != end; ++i)
      EXPECT_TRUE(page.find(".B " + (*i)[1].str()) != std::string::npos ||
                  page.find(".BR " + (*i)[1].str()) != std::string::npos)
          << (*i)[1] << " undocumented";
  }
  Result r = Shell(check);
  EXPECT_EQ(r.code, 0) << r.err;

  // Layout 2: paths with their folders, folders marked.
  Write("tree/sub/x.txt", "x");
  ASSERT_EQ(Run("create tree.exe -q --stub stub.bin tree").code, 0);
  Write(".l", Run("list --json tree.exe").out);
  Write(".i", Run("info --json tree.exe").out);
  r = Shell(
      "python3 -c 'import json\n"
      "l=json.load(open(\".l\")); i=json.load(open(\".i\"))\n"
      "assert l[\"layout\"]==2 and l[\"files\"]==1 and l[\"folders\"]==2, l\n"
      "assert [(e[\"name\"],e[\"folder\"]) for e in l[\"entries\"]]==[(\"tree\",True),"
      "(\"tree/sub\",True),(\"tree/sub/x.txt\",False)], l\n"
      "assert i[\"layout\"]==2 and i[\"entries\"]==3 and i[\"run\"] is None, i'");
  EXPECT_EQ(r.code, 0) << r.err;
}

// Every ANSI code page Windows has, on Linux too.
TEST_F(Polish, EveryAnsiCodePage) {
  struct Case {
    const char* codepage;
    std::string name;  // UTF-8
    std::string stored;
  } cases[] = {
      {"1250",
       "\xC5\x82\xC3\xB3"
       "d\xC5\xBA.txt",
       "\xB3\xF3"
       "d\x9F.txt"},                                                 // łódź
      {"1251", "\xD0\x96\xD1\x83\xD0\xBA.txt", "\xC6\xF3\xEA.txt"},  // Жук
      {"1253", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt",
       "\xD9\xEC\xDD\xE3\xE1.txt"},                        // Ωμέγα
      {"cp1254", "\xC4\x9F\xC4\xB1.txt", "\xF0\xFD.txt"},  // ğı
      {"windows-1255", "\xD7\x90.txt", "\xE0.txt"},        // א
      {"1256", "\xD8\xA8.txt", "\xC8.txt"},                // ب
      {"1257", "\xC4\x81.txt", "\xE2.txt"},                // ā
      {"1258", "\xC6\xA1.txt", "\xF5.txt"},                // ơ
      {"874", "\xE0\xB8\x81.txt", "\xA1.txt"},             // ก
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codepage);
    const std::string folder = "in" + std::to_string(i), out = "cp" + std::to_string(i) + ".exe";
    const std::string x = "x" + std::to_string(i++);
    Write(folder + "/" + c.name, c.codepage);
    Result r = Run("create " + out + " -q --codepage " + c.codepage + " --stub stub.bin " +
                   Quote(folder + "/" + c.name));
    ASSERT_EQ(r.code, 0) << r.err;
    Bytes image = Image(out);
    EntryHeader e;
    std::memcpy(e.bytes, image.data() + test::Get32(image, image.size() - 644 + 16) + 5, 164);
    ShortText stored = e.StoredPath();
    EXPECT_EQ(std::string(stored.data(), stored.data() + stored.size()), "C:\\" + c.stored);
    EXPECT_NE(Run("list " + out + " --codepage " + c.codepage).out.find(c.name), std::string::npos);
    ASSERT_EQ(Run("extract " + out + " -q --codepage " + c.codepage + " -o " + x).code, 0);
    EXPECT_EQ(test::ReadFile(dir.path / x / c.name), c.codepage);
  }
  Write("\xE2\x82\xAC\xD0\x96.txt", "mixed");  // €Ж: 1251 holds both, 1253 not Ж
  EXPECT_EQ(
      Run("create m.exe -q --codepage 1251 --stub stub.bin " + Quote("\xE2\x82\xAC\xD0\x96.txt"))
          .code,
      0);
  EXPECT_EQ(Run("create m.exe -q --layout 1 --codepage 1253 --stub stub.bin " +
                Quote("\xE2\x82\xAC\xD0\x96.txt"))
                .code,
            2);
}

}  // namespace
}  // namespace lumo
