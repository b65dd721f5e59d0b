// The real lumo.exe with layout-2 archives: folder trees with names in any script, texts in
// UTF-8 whatever the ANSI code page, a run-after program in a subfolder, and hostile paths.
#include "archive/trailer.h"
#include "archive/writer.h"
#include "lumo_fixture.h"

namespace lumo::e2e {
namespace {

struct Tree {
  std::vector<Layout2Item> items;
  Layout2Texts texts;
  std::optional<std::string> password;  // UTF-8
  std::string encryptWith;              // UTF-8; empty: not encrypted
};

// The program: the built lumo.exe, the layout-2 body, the settings record.
std::wstring BuildTree(const Tree& tree, const std::wstring& folder) {
  auto stub = ReadBytes(WindowsPath(LUMO_E2E_LUMO));
  EXPECT_TRUE(stub);
  if (!stub) return L"";
  SettingsTrailer t;
  ClearTrailer(t);
  StoreNoneMarker(t, TrailerField::RunCommand);
  if (tree.password)
    StorePlainField(t, TrailerField::Password,
                    ShortText(tree.password->data(), tree.password->size()));
  else
    StoreNoneMarker(t, TrailerField::Password);
  t.ShowOptions = 1;
  // Encrypted through this platform's own cryptography (CNG here), with the least rounds.
  const ByteVector body = Layout2Body(tree.items, tree.texts, kLayout2MinPiece, 6, tree.encryptWith,
                                      kLayout2MinIterations);
  const ByteVector image = SelfContainedImage(stub->data(), stub->size(), body, t);
  const std::wstring program = folder + L"\\tree.exe";
  EXPECT_TRUE(WriteBytes(program, std::string(image.begin(), image.end())));
  return program;
}

std::wstring Backslashed(const std::string& utf8) {
  std::wstring w = Widen(utf8);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

constexpr uint64_t kStamp = 132000000000000000ull;  // 2019-04-19, as a FILETIME

uint64_t ModifiedOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// Three levels of names in four scripts and an empty folder; fewer files for the 32-bit build,
// whose every step runs under a CPU emulator here.
Tree UnicodeTree() {
  const int files = sizeof(void*) == 8 ? 1200 : 150;
  const char* const folders[] = {"データ", "Документы", "Ελληνικά", "emoji 🎉"};
  Tree tree;
  tree.items.push_back({"pkg", true, "", 0});
  tree.items.push_back({"pkg/empty", true, "", 0});
  for (const char* f : folders) {
    tree.items.push_back({std::string("pkg/") + f, true, "", 0});
    tree.items.push_back({std::string("pkg/") + f + "/sub", true, "", 0});
  }
  for (int i = 0; i < files; ++i) {
    const std::string folder = std::string("pkg/") + folders[i % 4] + (i % 3 ? "/sub" : "");
    const std::string name = folder + "/ファイル-файл-αρχείο-" + std::to_string(i) + ".txt";
    const size_t size = i == 7 ? 3 * kLayout2MinPiece + 11 : static_cast<size_t>(i % 50);
    tree.items.push_back({name, false, Noise(size, static_cast<uint32_t>(i)), kStamp + i});
  }
  tree.texts.text[static_cast<int>(ArchiveText::Title)] = "Дерево файлов ✓";
  tree.texts.text[static_cast<int>(ArchiveText::Description)] = "Ελληνικά και 日本語";
  return tree;
}

class Layout2Window : public LumoTest {
 protected:
  // Starts the program, presses Extract and answers the password box with entry.
  void ExtractWithPassword(const std::wstring& program, const wchar_t* entry) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, dir, LUMO_DEFAULT_CAPTION));
    Press(L"&Extract");
    auto box = WaitDialog(p->id(), LUMO_BOX_PASSWORD_CAPTION);
    ASSERT_TRUE(box) << Why();
    HWND edit = FindControl(box->hwnd, LUMO_ID_BOX_ENTRY);
    Type(edit, entry);
    ASSERT_TRUE(WaitUntil([&] { return Text(edit) == entry; }));
    Answer(*box, L"OK");
  }
};

TEST_F(Layout2Window, UnicodeTreeExtractsExactly) {
  Tree tree = UnicodeTree();
  tree.texts.text[static_cast<int>(ArchiveText::DestFolder)] = Narrow(dir) + "\\out";
  const std::wstring program = BuildTree(tree, dir);
  ASSERT_NO_FATAL_FAILURE(StartProgram(program, dir, L"Дерево файлов ✓"));
  EXPECT_EQ(Text(FindControl(main, LUMO_ID_TEXTE)), Widen("Ελληνικά και 日本語"));
  EXPECT_EQ(Text(rep), dir + L"\\out");
  Press(L"&Extract");
  const RunSeen seen = Watch();
  ExpectEnd(0);
  // The status line names each entry by its path inside the destination, in order.
  size_t next = 0;
  for (const std::wstring& shown : seen.status) {
    if (shown == kStatusStart) continue;
    while (next < tree.items.size() && Backslashed(tree.items[next].path) != shown) ++next;
    EXPECT_LT(next, tree.items.size()) << Narrow(shown);
  }
  for (const Layout2Item& item : tree.items) {
    const std::wstring path = dir + L"\\out\\" + Backslashed(item.path);
    if (item.folder) {
      EXPECT_TRUE(IsFolder(path)) << item.path;
      continue;
    }
    ExpectFile(path, item.data);
    EXPECT_EQ(ModifiedOf(path), item.modified) << item.path;
  }
}

TEST_F(Layout2Window, PasswordInAnyScript) {
  Tree tree;
  tree.items = {{"a", true, "", 0}, {"a/b.txt", false, "secret", 0}};
  tree.password = "пароль";
  tree.texts.text[static_cast<int>(ArchiveText::DestFolder)] = Narrow(dir);
  const std::wstring program = BuildTree(tree, dir);
  for (const wchar_t* entry : {L"парол", L"пароль"}) {
    ASSERT_NO_FATAL_FAILURE(ExtractWithPassword(program, entry));
    if (std::wstring(entry) == L"парол") {
      Answer(ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Sorry, incorrect password !"), L"OK");
      ExpectEnd(0);
      EXPECT_FALSE(IsFolder(dir + L"\\a"));
    } else {
      ExpectEnd(0);
      ExpectFile(dir + L"\\a\\b.txt", "secret");
    }
  }
}

// An encrypted archive asks as a gated one does: a wrong password writes nothing and keeps the
// file in the way; the right one opens the files and the sealed run-after command, whose
// program is started.
TEST_F(Layout2Window, EncryptedOpensWithItsPasswordOnly) {
  auto recorder = ReadBytes(BuiltProgram(L"e2e-recorder.exe"));
  ASSERT_TRUE(recorder);
  Tree tree;
  tree.items = {{"app", true, "", 0},
                {"app/data.bin", false, Noise(3 * kLayout2MinPiece + 5, 9), kStamp},
                {"app/tool.exe", false, *recorder, 0}};
  tree.encryptWith = "clé secrète";
  tree.texts.text[static_cast<int>(ArchiveText::DestFolder)] = Narrow(dir) + "\\out";
  tree.texts.text[static_cast<int>(ArchiveText::RunCommand)] = "app/tool.exe";
  tree.texts.hasRun = true;
  const std::wstring program = BuildTree(tree, dir);
  ASSERT_TRUE(CreateDirectoryW((dir + L"\\out").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((dir + L"\\out\\app").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(dir + L"\\out\\app\\data.bin", "mine"));
  for (const wchar_t* entry : {L"clé secrete", L"clé secrète"}) {
    ASSERT_NO_FATAL_FAILURE(ExtractWithPassword(program, entry));
    if (std::wstring(entry) == L"clé secrete") {
      Answer(ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Sorry, incorrect password !"), L"OK");
      ExpectEnd(0);
      ExpectFile(dir + L"\\out\\app\\data.bin", "mine");
      EXPECT_EQ(Listing(dir + L"\\out\\app"), "data.bin");
    } else {
      ExpectEnd(0);
      ExpectFile(dir + L"\\out\\app\\data.bin", tree.items[1].data);
      ASSERT_TRUE(WaitLog(dir + L"\\out\\app\\tool.log"))
          << "the sealed run-after program was not started";
    }
  }
}

// Unattended: /S with the password in a file; a wrong one ends with the password's exit code
// and writes nothing.
TEST_F(Layout2Window, EncryptedSilentRunTakesThePasswordFile) {
  Tree tree;
  tree.items = {{"d", true, "", 0}, {"d/f.txt", false, "sealed text", 0}};
  tree.encryptWith = "s3cret";
  const std::wstring program = BuildTree(tree, dir);
  struct Case {
    const char* password;
    DWORD code;
  } cases[] = {{"s3cre7\n", 2}, {"s3cret\r\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    ASSERT_TRUE(WriteBytes(dir + L"\\pw.txt", c.password));
    DWORD err = 0, code = 0xFFFFFFFF;
    auto run = Process::Start(
        program, L"/S /PASSWORDFILE=" + dir + L"\\pw.txt /D=" + dir + L"\\silent", dir, &err);
    ASSERT_TRUE(run) << err;
    const auto end = Clock::now() + Scaled(std::chrono::seconds(60));
    while (!run->WaitExit(Millis(10), &code) && Clock::now() < end) {
    }
    EXPECT_EQ(code, c.code);
    if (c.code == 0)
      ExpectFile(dir + L"\\silent\\d\\f.txt", "sealed text");
    else
      EXPECT_FALSE(IsFolder(dir + L"\\silent\\d"));
  }
}

TEST_F(Layout2Window, RunAfterProgramInASubfolder) {
  auto recorder = ReadBytes(BuiltProgram(L"e2e-recorder.exe"));
  ASSERT_TRUE(recorder);
  Tree tree;
  tree.items = {
      {"app", true, "", 0}, {"app/bin", true, "", 0}, {"app/bin/tool.exe", false, *recorder, 0}};
  tree.texts.text[static_cast<int>(ArchiveText::DestFolder)] = Narrow(dir) + "\\out";
  tree.texts.text[static_cast<int>(ArchiveText::RunCommand)] = "app/bin/tool.exe";
  tree.texts.hasRun = true;
  ASSERT_NO_FATAL_FAILURE(StartProgram(BuildTree(tree, dir), dir, LUMO_DEFAULT_CAPTION));
  EXPECT_TRUE(Checked(cexec));
  Press(L"&Extract");
  ExpectEnd(0);
  auto log = WaitLog(dir + L"\\out\\app\\bin\\tool.log");
  ASSERT_TRUE(log) << "the program was not started";
}

// A side-file pair: the program vouches for "setup.1" with its SHA-256 (taken through the
// system's CNG); another "setup.1" put in its place is refused before anything is written.
TEST_F(Layout2Window, SideFileBoundToItsProgram) {
  auto stub = ReadBytes(WindowsPath(LUMO_E2E_LUMO));
  ASSERT_TRUE(stub);
  SettingsTrailer t;
  ClearTrailer(t);
  StoreNoneMarker(t, TrailerField::RunCommand);
  StoreNoneMarker(t, TrailerField::Password);
  Layout2Texts texts;
  texts.text[static_cast<int>(ArchiveText::DestFolder)] = Narrow(dir) + "\\out";
  const ByteVector mine = Layout2Body({{"a.txt", false, "mine", 0}}, texts);
  const ByteVector theirs = Layout2Body({{"b.txt", false, "theirs", 0}}, texts);
  const std::wstring side = dir + L"\\" + Widen(kSideFileName);
  ASSERT_TRUE(WriteBytes(side, std::string(mine.begin(), mine.end())));
  PairRecord pair;
  {
    File body;
    ASSERT_TRUE(body.OpenRead(side.c_str()));
    ASSERT_TRUE(MakePairRecord(body, mine.size(), pair));
  }
  const ByteVector program = SideFileProgram(stub->data(), stub->size(), t, &pair);
  ASSERT_TRUE(WriteBytes(dir + L"\\pair.exe", std::string(program.begin(), program.end())));
  ASSERT_NO_FATAL_FAILURE(StartProgram(dir + L"\\pair.exe", dir, LUMO_DEFAULT_CAPTION));
  Press(L"&Extract");
  ExpectEnd(0);
  ExpectFile(dir + L"\\out\\a.txt", "mine");
  ASSERT_TRUE(WriteBytes(side, std::string(theirs.begin(), theirs.end())));
  ASSERT_NO_FATAL_FAILURE(StartProgram(dir + L"\\pair.exe", dir, LUMO_DEFAULT_CAPTION));
  Press(L"&Extract");
  Answer(ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Cannot extract the files !"), L"OK");
  ExpectEnd(0);
  EXPECT_EQ(Listing(dir + L"\\out"), "a.txt");
}

// Paths past MAX_PATH (260) reach the file system through \\?\ and extract like any other.
TEST_F(Layout2Window, PathsPastMaxPath) {
  Tree tree;
  std::string path = "deep";
  tree.items.push_back({path, true, "", 0});
  for (int level = 0; level < 5; ++level) {
    path += "/" + std::string(60, static_cast<char>('a' + level));
    tree.items.push_back({path, true, "", 0});
  }
  tree.items.push_back({path + "/file.txt", false, "far down", 0});
  tree.texts.text[static_cast<int>(ArchiveText::DestFolder)] = Narrow(dir) + "\\out";
  ASSERT_NO_FATAL_FAILURE(StartProgram(BuildTree(tree, dir), dir, LUMO_DEFAULT_CAPTION));
  Press(L"&Extract");
  ExpectEnd(0);
  const std::wstring file = L"\\\\?\\" + dir + L"\\out\\" + Backslashed(path + "/file.txt");
  ASSERT_GT(file.size(), 300u);
  ExpectFile(file, "far down");
}

// A path that leaves the destination fails the run at its entry: the entry before it stands,
// none after it appears, nothing is written outside.
TEST_F(Layout2Window, HostilePathsAreRefused) {
  const char* const bad[] = {"../outside.txt",           "sub/../../outside.txt", "C:/outside.txt",
                             "sub\\..\\..\\outside.txt", "sub/con.txt",           "a.txt:stream"};
  for (size_t i = 0; i < std::size(bad); ++i) {
    SCOPED_TRACE(bad[i]);
    dir = TestFolder(L"case" + std::to_wstring(i));
    Tree tree;
    tree.items = {{"first.txt", false, "one", 0},
                  {bad[i], false, "evil", 0},
                  {"third.txt", false, "three", 0}};
    tree.texts.text[static_cast<int>(ArchiveText::DestFolder)] = Narrow(dir) + "\\out";
    ASSERT_NO_FATAL_FAILURE(StartProgram(BuildTree(tree, dir), dir, LUMO_DEFAULT_CAPTION));
    Press(L"&Extract");
    Answer(ExpectBox(LUMO_BOX_ERROR_CAPTION, L"Cannot extract the files !"), L"OK");
    ExpectEnd(0);
    ExpectFile(dir + L"\\out\\first.txt", "one");
    EXPECT_EQ(Listing(dir + L"\\out"), "first.txt");
    EXPECT_EQ(Listing(dir), "out tree.exe");
  }
}

}  // namespace
}  // namespace lumo::e2e
