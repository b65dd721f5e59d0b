// create --encrypt as a user runs it: the password opens the files, a wrong one writes nothing,
// and nothing of the files, names or password can be read from the archive.
#include "pack_fixture.h"

namespace lumo {
namespace {

class PackCrypt : public Pack {
 protected:
  // A two-level tree and two password files that differ in a single character of the first word.
  void SetUp() override {
    Pack::SetUp();
    Write("proj/readme.txt", std::string(100, 'r'));
    Write("proj/sub/data.bin", std::string(5000, 'd'));
    Write("pw", "s\xC3\xA9same ouvre-toi\n");
    Write("wrong", "sesame ouvre-toi\n");
  }
  // Searches the raw bytes of out.exe for plain text.
  bool ArchiveContains(const std::string& text) {
    const std::string image = test::ReadFile(dir.path / "out.exe");
    return image.find(text) != std::string::npos;
  }
};

TEST_F(PackCrypt, RightPasswordExtractsWrongOneWritesNothing) {
  const Result made = Run("create out.exe --stub stub.bin --encrypt --password-file pw proj");
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(made.err.find("not encrypted"), std::string::npos);
  // No file name, path prefix, password word or run of file content may appear in the archive as
  // plain bytes.
  for (const char* secret : {"readme", "data.bin", "proj/", "ouvre-toi", "rrrrrrrr"})
    EXPECT_FALSE(ArchiveContains(secret)) << secret;

  // info works without the password and still reports the cipher.
  const Result info = Run("info out.exe");
  EXPECT_NE(info.out.find("Encrypted: AES-256-GCM"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Password: none"), std::string::npos) << info.out;

  // A file already in the target proves that a wrong password writes nothing, not even over
  // existing files.
  Write("x/proj/readme.txt", "keep");
  const Result wrong = Run("extract out.exe -o x --password-file wrong");
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.err.find("Sorry, incorrect password !"), std::string::npos) << wrong.err;
  EXPECT_EQ(test::ReadFile(dir.path / "x/proj/readme.txt"), "keep");
  EXPECT_FALSE(fs::exists(dir.path / "x/proj/sub"));
  // No password at all (no terminal to ask on) is refused the same way, before anything.
  EXPECT_NE(Run("extract out.exe -o y").code, 0);
  EXPECT_FALSE(fs::exists(dir.path / "y/proj"));

  // The same target folder is reused, so the right password must overwrite the "keep" file.
  const Result good = Run("extract out.exe -o x --password-file pw");
  ASSERT_EQ(good.code, 0) << good.err;
  EXPECT_EQ(test::ReadFile(dir.path / "x/proj/readme.txt"), std::string(100, 'r'));
  EXPECT_EQ(test::ReadFile(dir.path / "x/proj/sub/data.bin"), std::string(5000, 'd'));

  const Result list = Run("list out.exe --password-file pw");
  EXPECT_NE(list.out.find("proj/sub/data.bin"), std::string::npos) << list.out;
  // list refuses a wrong password with the same exit code as extract.
  EXPECT_EQ(Run("list out.exe --password-file wrong").code, 1);
  EXPECT_EQ(Run("test out.exe --password-file pw").code, 0);
}

// What lumo-pack.exe sealed with Windows CNG opens here with OpenSSL.
TEST_F(PackCrypt, OpensWhatWindowsSealed) {
  Write("pw2", "interchange \xE2\x9C\x93\n");
  // An archive made by the Windows build; its password and content pattern match the Windows
  // side's own test.
  fs::copy_file(LUMO_FIXTURES "/encrypted/windows.setup.1", dir.path / "setup.1");
  const Result r = Run("extract setup.1 -o w --password-file pw2");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadFile(dir.path / "w/tree/a.txt"), "made on Windows\n");
  std::string pattern(3000, '\0');
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>((i * 7 + 3) % 256);
  EXPECT_EQ(test::ReadFile(dir.path / "w/tree/sub/b.bin"), pattern);
}

TEST_F(PackCrypt, PasswordWithoutEncryptSaysSoOnce) {
  // A password without --encrypt still builds the archive, but the warning must mention --encrypt
  // exactly once.
  const Result gate = Run("create out.exe --stub stub.bin --password-file pw proj");
  ASSERT_EQ(gate.code, 0) << gate.err;
  const size_t first = gate.err.find("--encrypt");
  ASSERT_NE(first, std::string::npos) << gate.err;
  EXPECT_EQ(gate.err.find("--encrypt", first + 1), std::string::npos) << gate.err;

  // --encrypt with no password is a usage error (code 2), as is --encrypt with layout 1.
  const Result none = Run("create out.exe --stub stub.bin --encrypt proj");
  EXPECT_EQ(none.code, 2);
  EXPECT_NE(none.err.find("--encrypt needs a password"), std::string::npos) << none.err;
  EXPECT_EQ(Run("create out.exe --stub stub.bin --encrypt --layout 1 --password-file pw proj").code,
            2);
}

}  // namespace
}  // namespace lumo
