// The real lumo.exe under ANSI code page 932, where 0x5C is also the second byte of many
// characters.
#include "lumo_fixture.h"

using namespace lumo::e2e;

namespace {

// ---- Double-byte code page ------------------------------------------------------------------

using CodePage932 = LumoTest;

// Under a Japanese locale Wine's ANSI code page is 932 (for this test program and lumo.exe): the
// title and the names stored in it come out whole, also a name whose last character's second byte
// is 0x5C.
TEST_F(CodePage932, NamesAreDecodedBeforeTheyAreCut) {
  ASSERT_EQ(GetACP(), 932u) << "this program runs under a Japanese locale (see CMakeLists.txt)";
  ArchiveSpec spec;
  spec.title = "\x83\x66\x81\x5B\x83\x5E";  // データ
  spec.destFolder = Narrow(dir) + "\\out";
  spec.files = {
      {"C:\\\x83\x66\x81\x5B\x83\x5E\\\x83\x5C\x83\x74\x83\x67.txt", "soft"},  // ソフト.txt
      {"C:\\x\\\x83\x5C", "so"}};                                              // ソ
  archive = BuildArchive(spec, dir);
  ASSERT_FALSE(HasFailure());
  ASSERT_NO_FATAL_FAILURE(StartProgram(archive.program, dir, L"\u30C7\u30FC\u30BF"));
  Press(L"&Extract");
  RunSeen seen = Watch();
  ExpectEnd(0);
  ExpectFile(dir + L"\\out\\\u30BD\u30D5\u30C8.txt", "soft");
  ExpectFile(dir + L"\\out\\\u30BD", "so");
  EXPECT_EQ(Listing(dir + L"\\out").size(), Narrow(L"\u30BD \u30BD\u30D5\u30C8.txt").size());
}

// lumo-pack.exe under the same code page: the names it is given are split from their folders
// after decoding, so a name whose last byte is 0x5C is whole; only the name is stored, after
// C:\, and lumo.exe extracts each under its name.
TEST_F(CodePage932, LumoPackExeStoresTheNameAloneAndTheWindowExtractsIt) {
#ifndef LUMO_E2E_PACK
  GTEST_SKIP() << "no Windows build of lumo-pack";
#else
  ASSERT_EQ(GetACP(), 932u) << "this program runs under a Japanese locale (see CMakeLists.txt)";
  const std::wstring secret = dir + L"\\\u79D8\u5BC6";  // a private folder: 0x94 0xE9 0x96 0xA7
  ASSERT_TRUE(CreateDirectoryW(secret.c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(secret + L"\\\u30BD\u30D5\u30C8.txt", "soft"));  // ソフト.txt
  ASSERT_TRUE(WriteBytes(secret + L"\\\u30BD", "so"));                    // ソ: 0x83 0x5C
  const std::wstring out = dir + L"\\packed.exe";
  const std::wstring args = L"create \"" + out + L"\" -q --stub \"" + WindowsPath(LUMO_E2E_LUMO) +
                            L"\" --title Packed --dest \"" + dir + L"\\out\" \"" + secret +
                            L"\\\u30BD\u30D5\u30C8.txt\" \"" + secret + L"\\\u30BD\"";
  auto pack = Process::Start(WindowsPath(LUMO_E2E_PACK), args, dir);
  ASSERT_TRUE(pack);
  DWORD code = 1;
  ASSERT_TRUE(pack->WaitExit(Scaled(std::chrono::seconds(60)), &code));
  ASSERT_EQ(code, 0u);
  const std::string image = ReadBytes(out).value_or("");
  for (const std::string& stored :
       {std::string("C:\\\x83\x5C\x83\x74\x83\x67.txt"), std::string("C:\\\x83\x5C")})
    EXPECT_NE(image.find(static_cast<char>(stored.size()) + stored + '\0'), std::string::npos)
        << stored;
  EXPECT_EQ(image.find("\x94\xE9\x96\xA7"), std::string::npos) << "the folder's name is stored";
  ASSERT_NO_FATAL_FAILURE(StartProgram(out, dir, L"Packed"));
  Press(L"&Extract");
  ExpectEnd(0);
  ExpectFile(dir + L"\\out\\\u30BD\u30D5\u30C8.txt", "soft");
  ExpectFile(dir + L"\\out\\\u30BD", "so");
#endif
}

}  // namespace
