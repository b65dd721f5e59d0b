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

}  // namespace
