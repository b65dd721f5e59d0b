// Encrypted layout 2: the key check, byte-exact extraction, no plaintext left in the archive, and
// the one-thread rules when a sealed byte is changed.
#include <zlib.h>

#include "archive/layout2_extract.h"
#include "archive/scrambler.h"
#include "tests/archive/archive_fixture.h"

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

// The smallest piece size the layout accepts, so the big file of 3 * kPiece + 5 bytes spans four
// pieces (the last holding 5 bytes) while the test data stays small.
constexpr uint32_t kPiece = kLayout2MinPiece;
// The password carries multi-byte UTF-8 sequences, so key derivation is tested on raw bytes rather
// than on ASCII text; the "case" variant below changes only its first letter.
const std::string kPassword = "correct horse \xC3\xA9t\xC3\xA9";  // UTF-8, not ASCII

// Draws n characters from a ten-character set with a seeded mt19937, so each seed gives the same
// text on every run.
std::string Noise(size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937 random(seed);
  for (char& c : s) c = static_cast<char>("abcdefgh \n"[random() % 10]);
  return s;
}

// Folder first, then three files in archive order: index 1 is the run command's target and carries
// a nonzero modification time, and index 2 is the multi-piece file that the damage test targets.
// The function-local static gives every test the same vector.
const std::vector<Layout2Item>& Items() {
  static const std::vector<Layout2Item> items = {
      {"setup", true, "", 0},
      {"setup/first.txt", false, Noise(300, 1), 132000000000000000ull},
      {"setup/Donn\xC3\xA9"
       "es/big.bin",
       false, Noise(3 * kPiece + 5, 2), 0},
      {"setup/last.txt", false, Noise(200, 3), 0},
  };
  return items;
}

// Copies the span of a Layout2Text into a string; a size of 0 gives an empty string.
std::string TextOf(const Layout2Text& t) {
  return std::string(reinterpret_cast<const char*>(t.bytes), t.size);
}

// Title is meant to stay readable without the key, while RunCommand should read back only after
// the head is unsealed; the first test checks both. hasRun marks the command as present.
Layout2Texts Texts() {
  Layout2Texts t;
  t.text[static_cast<int>(ArchiveText::Title)] = "Visible title";
  t.text[static_cast<int>(ArchiveText::RunCommand)] = "setup/first.txt";
  t.hasRun = true;
  return t;
}

// Built once with kPassword and reused read-only by every test; tests that change bytes copy it
// first.
const ByteVector& Sealed() {
  static const ByteVector body = Layout2Body(Items(), Texts(), kPiece, 6, kPassword);
  return body;
}

// Derives the key from the head's crypt record and the password, then unseals the head with it. A
// failed derivation is returned as is, so the unseal never runs with an unset key.
Status OpenKey(Layout2Head& head, const std::string& password, Layout2Key& key) {
  Status s = DeriveLayout2Key(head, reinterpret_cast<const uint8_t*>(password.data()),
                              password.size(), key);
  return s ? UnsealLayout2Head(head, key) : s;
}

// Creates the parent folders first, so a file can be placed at a nested path before extraction to
// show that it is kept.
void Plant(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  WriteFile(p, data);
}

// Opens body with password and extracts it into folder.
Status ExtractWith(const ByteVector& body, const std::string& password, const fs::path& folder,
                   int jobs = 2) {
  // Read head, derive and unseal, read directory with the key, then extract: each step runs only
  // if the one before succeeded, so a wrong password is returned before ExtractLayout2 can write
  // anything.
  MemoryReader reader(body.data(), body.size());
  auto archive = std::make_unique<Layout2Archive>();
  Layout2Key key;
  Status s = ReadLayout2Head(reader, 0, archive->head);
  if (s) s = OpenKey(archive->head, password, key);
  if (s) s = ReadLayout2(reader, 0, *archive, &key);
  if (!s) return s;
  RecordingHooks hooks;
  hooks.folder = folder.native();
  return ExtractLayout2(reader, 0, *archive, PathText(folder.c_str()), hooks, jobs);
}

TEST(Layout2Crypt, RightPasswordExtractsByteExactOnAnyThreads) {
  // Runs once with one thread and once with three; both must give the same exact bytes.
  for (int jobs : {1, 3}) {
    TempDir dir;
    ASSERT_TRUE(ExtractWith(Sealed(), kPassword, dir.path, jobs)) << jobs;
    for (const Layout2Item& item : Items())
      if (!item.folder) {
        // Folder entries are skipped. fs::u8path reads the stored UTF-8 path, including the
        // non-ASCII folder name.
        EXPECT_EQ(ReadFile(dir.path / fs::u8path(item.path)), item.data);
      }
  }
  // The head says encrypted; the texts the window shows first stay readable, the command opens.
  MemoryReader reader(Sealed().data(), Sealed().size());
  Layout2Head head;
  ASSERT_TRUE(ReadLayout2Head(reader, 0, head));
  EXPECT_TRUE(head.Encrypted());
  // Layout2Body was given no iteration count here, and the head records the minimum.
  EXPECT_EQ(head.crypt.iterations, kLayout2MinIterations);
  EXPECT_EQ(TextOf(head.Text(ArchiveText::Title)), "Visible title");
  // Before unsealing, the command text has size 0; after OpenKey it reads back in full.
  EXPECT_EQ(head.Text(ArchiveText::RunCommand).size, 0);
  Layout2Key key;
  ASSERT_TRUE(OpenKey(head, kPassword, key));
  EXPECT_EQ(TextOf(head.Text(ArchiveText::RunCommand)), "setup/first.txt");
}

// Told before anything is written: no key, a wrong one, a near one, an empty one.
TEST(Layout2Crypt, WrongPasswordIsToldBeforeAnythingIsWritten) {
  struct Case {
    const char* label;
    std::string password;
  } cases[] = {{"other", "wrong"},
               {"one character short", kPassword.substr(0, kPassword.size() - 1)},
               {"case", "Correct horse \xC3\xA9t\xC3\xA9"},
               {"empty", ""}};
  // Each run plants first.txt as "keep"; a wrong password must give exactly kLayout2WrongPassword,
  // leave that file's bytes, and add no top-level name besides "setup".
  for (const Case& c : cases) {
    TempDir dir;
    Plant(dir.path / "setup" / "first.txt", "keep");
    EXPECT_STREQ(ExtractWith(Sealed(), c.password, dir.path).text(), kLayout2WrongPassword)
        << c.label;
    EXPECT_EQ(ReadFile(dir.path / "setup" / "first.txt"), "keep") << c.label;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"setup"}) << c.label;
  }
  // Without a key, ReadLayout2 refuses the encrypted body with kLayout2Encrypted instead of
  // reading its directory.
  MemoryReader reader(Sealed().data(), Sealed().size());
  auto archive = std::make_unique<Layout2Archive>();
  EXPECT_STREQ(ReadLayout2(reader, 0, *archive).text(), kLayout2Encrypted);
}

bool Contains(const ByteVector& hay, const std::string& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Widens each character to itself followed by a zero byte, giving little-endian UTF-16 for ASCII
// input only.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// Whether any zlib stream starting in body inflates to the start of text.
bool AnyStreamGives(const ByteVector& body, const std::string& text) {
  // Tries every offset as a possible zlib stream start, so data that is only compressed, not
  // encrypted, would be found wherever it lies.
  for (size_t at = 0; at + 2 < body.size(); ++at) {
    // Skips offsets that fail the zlib header test: the big-endian 16-bit value must be a multiple
    // of 31 and the first byte's low nibble must be 8. For example, 0x78 0x9C gives 30876 = 31 *
    // 996, with low nibble 8.
    if ((body[at] * 256 + body[at + 1]) % 31 != 0 || (body[at] & 0x0F) != 8) continue;
    uint8_t out[16];
    uLongf n = sizeof out;
    uLong used = body.size() - at;
    // Only 16 bytes are inflated. Z_BUF_ERROR means the output filled before the stream ended,
    // which still counts when at least 8 bytes came out and they match the first 8 of text.
    const int rc = uncompress2(out, &n, body.data() + at, &used);
    if ((rc == Z_OK || rc == Z_BUF_ERROR) && n >= 8 && !memcmp(out, text.data(), 8)) return true;
  }
  return false;
}

TEST(Layout2Crypt, ArchiveHoldsNoPlaintext) {
  const ByteVector& body = Sealed();
  for (const Layout2Item& item : Items()) {
    // Slides a 32-byte window in steps of 16 over each file's data and skips files shorter than 32
    // bytes. For the 300-byte file the windows start at 0, 16, ... 256: 17 windows.
    for (size_t at = 0; item.data.size() >= 32 && at + 32 <= item.data.size(); at += 16)
      ASSERT_FALSE(Contains(body, item.data.substr(at, 32))) << item.path << " at " << at;
    if (!item.data.empty()) {
      EXPECT_FALSE(AnyStreamGives(body, item.data)) << item.path;
    }
    // Takes the last path element. For the folder "setup" rfind finds no slash, npos + 1 wraps to
    // 0, and the whole path is searched.
    const std::string name = item.path.substr(item.path.rfind('/') + 1);
    EXPECT_FALSE(Contains(body, name)) << name;
    EXPECT_FALSE(Contains(body, Utf16("first.txt"))) << name;
  }
  // "Donn" is the ASCII start of the non-ASCII folder name, so the folder must not appear even in
  // part.
  EXPECT_FALSE(Contains(body, "Donn"));
  EXPECT_FALSE(Contains(body, "correct horse"));
  EXPECT_FALSE(Contains(body, Utf16("correct horse")));
  // The password as ScrambleField turns it with this key and flag must not appear either,
  // alongside its plain and UTF-16 forms above.
  const ShortText scrambled =
      ScrambleField(ShortText(kPassword.data(), kPassword.size()), "SECRET7", true);
  EXPECT_FALSE(Contains(
      body, std::string(reinterpret_cast<const char*>(scrambled.data()), scrambled.size())));
}

// One changed byte in each sealed part: the files before it stand, none after it appears, an
// existing file keeps its bytes, no temporary file is left.
TEST(Layout2Crypt, ChangedByteFailsItsFileLikeOneThread) {
  // Opens the intact body fully to learn the real offsets of the parts to change.
  MemoryReader reader(Sealed().data(), Sealed().size());
  auto archive = std::make_unique<Layout2Archive>();
  Layout2Key key;
  ASSERT_TRUE(ReadLayout2Head(reader, 0, archive->head));
  ASSERT_TRUE(OpenKey(archive->head, kPassword, key));
  ASSERT_TRUE(ReadLayout2(reader, 0, *archive, &key));
  // Entry 2 is the multi-piece file; its second stored piece starts at offset + StoredPiece(0).
  const Layout2Entry big = archive->directory.Entry(2);
  struct Case {
    const char* label;
    uint64_t at;
    bool firstStands;
  } cases[] = {
      {"big's second piece", big.offset + big.StoredPiece(0) + 7, true},
      {"big's tag", big.offset + big.StoredPiece(0) - 1, true},
      {"first file", archive->directory.Entry(1).offset + 3, false},
      {"directory", archive->head.directoryOffset + 5, false},
  };
  for (const Case& c : cases) {
    ByteVector changed = Sealed();
    // XOR with 0x20 flips a single bit at the chosen offset.
    changed[c.at] ^= 0x20;
    TempDir dir;
    const fs::path bigFile = dir.path / fs::u8path(Items()[2].path);
    // The big file's place holds "keep", so a failed entry must leave an existing file of its name
    // untouched.
    Plant(bigFile, "keep");
    EXPECT_FALSE(ExtractWith(changed, kPassword, dir.path)) << c.label;
    EXPECT_EQ(fs::exists(dir.path / "setup" / "first.txt"), c.firstStands) << c.label;
    EXPECT_EQ(ReadFile(bigFile), "keep") << c.label;
    EXPECT_FALSE(fs::exists(dir.path / "setup" / "last.txt")) << c.label;
    // Lists every name under the folder, sorted and joined with spaces, so any leftover temporary
    // or extra file breaks the comparison.
    std::vector<std::string> names;  // nothing temporary
    for (auto it = fs::recursive_directory_iterator(dir.path); it != fs::end(it); ++it) {
      const std::u8string name = fs::relative(it->path(), dir.path).generic_u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    std::string left;
    for (const std::string& name : names) left += name + " ";
    const std::string big =
        "setup/Donn\xC3\xA9"
        "es setup/Donn\xC3\xA9"
        "es/big.bin ";
    // Expected: "setup", the planted folder and big.bin, plus first.txt only when it stands.
    // last.txt never appears.
    EXPECT_EQ(left, c.firstStands ? "setup " + big + "setup/first.txt " : "setup " + big)
        << c.label;
  }
}

// Every archive has its own salt, so its own key: the same content seals to other bytes.
TEST(Layout2Crypt, EachArchiveHasItsOwnSaltAndKey) {
  // Same items, texts, piece size and password: the sizes must match, but the salts and the first
  // 64 bytes after the head must differ.
  const ByteVector again = Layout2Body(Items(), Texts(), kPiece, 6, kPassword);
  ASSERT_EQ(again.size(), Sealed().size());
  MemoryReader a(Sealed().data(), Sealed().size()), b(again.data(), again.size());
  Layout2Head ha, hb;
  ASSERT_TRUE(ReadLayout2Head(a, 0, ha));
  ASSERT_TRUE(ReadLayout2Head(b, 0, hb));
  EXPECT_NE(0, memcmp(ha.crypt.Salt(), hb.crypt.Salt(), kLayout2SaltSize));
  EXPECT_NE(0, memcmp(Sealed().data() + ha.headSize, again.data() + hb.headSize, 64));
}

// PBKDF2-HMAC-SHA-256 and AES-256-GCM as the standards give them (RFC 7914 section 11's PBKDF2
// vector; the GCM test case 14 of the original GCM paper: zero key, zero nonce, one zero block).
TEST(Layout2Crypt, SystemCryptographyMatchesKnownVectors) {
  uint8_t key[kAesKeySize];
  ASSERT_TRUE(DerivePbkdf2Sha256(reinterpret_cast<const uint8_t*>("passwd"), 6,
                                 reinterpret_cast<const uint8_t*>("salt"), 4, 1, key));
  // Only the first 8 bytes of the derived key are compared with the vector.
  const uint8_t kPbkdf2[8] = {0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f};
  EXPECT_EQ(0, memcmp(key, kPbkdf2, sizeof kPbkdf2));
  uint8_t zero[kAesKeySize] = {}, nonce[kGcmNonceSize] = {}, block[16] = {}, tag[16];
  AesGcm gcm;
  ASSERT_TRUE(gcm.SetKey(zero));
  // Seal encrypts block in place and writes the tag; only the first 4 bytes of each are compared.
  ASSERT_TRUE(gcm.Seal(nonce, nullptr, 0, block, sizeof block, tag));
  const uint8_t kCipher[4] = {0xce, 0xa7, 0x40, 0x3d}, kTag[4] = {0xd0, 0xd1, 0xc8, 0xa7};
  EXPECT_EQ(0, memcmp(block, kCipher, 4));
  EXPECT_EQ(0, memcmp(tag, kTag, 4));
  // Open decrypts in place back to the zero block; once one tag bit is flipped, Open must refuse.
  ASSERT_TRUE(gcm.Open(nonce, nullptr, 0, block, sizeof block, tag));
  EXPECT_EQ(0, memcmp(block, zero, 16));
  tag[0] ^= 1;
  EXPECT_FALSE(gcm.Open(nonce, nullptr, 0, block, sizeof block, tag));
}

}  // namespace
}  // namespace lumo::test
