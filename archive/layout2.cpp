/*
 * Reads and checks a layout-2 body: ParseLayout2Head checks the fixed head, its length-prefixed
 * UTF-8 texts and its closing Adler-32, plus the encryption record when the head's flag asks for
 * one. Layout2Directory then inflates the directory, opening it with AES-GCM first when the
 * archive is encrypted, and indexes it, testing every record and piece size against the head. For
 * an encrypted archive the calls run in order: ReadLayout2Head, DeriveLayout2Key,
 * UnsealLayout2Head (the password check), then Read with a cipher keyed alike. Entries point into
 * the directory's own buffer, so they hold only until its next Read, Parse or Free.
 */
#include "archive/layout2.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

namespace lumo {

namespace {

// Little-endian readers: bytes 34 12 give 0x1234; the wider ones join two halves, low half first.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// Plain Adler-32 from zlib's starting value; callers pass at most a head's 64 KiB, so the cast to
// uInt loses nothing.
uint32_t Adler(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), p, static_cast<uInt>(n)));
}

// Upper-case ASCII letter of c, other bytes as they are.
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// The element names Windows keeps for devices, whatever follows a dot.
bool IsDeviceName(const uint8_t* e, size_t n) {
  // The stem is the bytes before the first dot, so "nul.txt" and "NUL" alike have the stem "nul".
  size_t stem = 0;
  while (stem < n && e[stem] != '.') ++stem;
  // "COM¹" and friends: the superscript digits (UTF-8 C2 B9, C2 B2, C2 B3) count as digits.
  const bool superscript =
      stem == 5 && e[3] == 0xC2 && (e[4] == 0xB9 || e[4] == 0xB2 || e[4] == 0xB3);
  // Only stems of 3 bytes (CON, PRN, AUX, NUL), 4 bytes (COM1 to LPT9) or the 5-byte superscript
  // forms can be devices, so e[0..2] always exist below.
  if (stem != 3 && stem != 4 && !superscript) return false;
  char s[4];
  for (int i = 0; i < 3; ++i) s[i] = static_cast<char>(Upper(e[i]));
  s[3] = 0;
  // Example: "lpt3.log" has stem 4, "LPT" is a port and '3' lies in 1..9, so it is refused; "COM0"
  // passes, as '0' is not a device digit.
  if (stem == 3)
    return !strcmp(s, "CON") || !strcmp(s, "PRN") || !strcmp(s, "AUX") || !strcmp(s, "NUL");
  const bool port = !strcmp(s, "COM") || !strcmp(s, "LPT");
  return port && (superscript || (e[3] >= '1' && e[3] <= '9'));
}

// Refuses an empty element (from a leading, doubled or trailing '/'), "." and "..", names ending
// in a dot or space, control bytes, and the listed characters: ':' rules out drives and streams,
// '\\' a second separator. Bytes from 0x80 up pass here; IsValidUtf8 has judged them already.
bool ElementAllowed(const uint8_t* e, size_t n) {
  if (n == 0 || (n == 1 && e[0] == '.') || (n == 2 && e[0] == '.' && e[1] == '.')) return false;
  if (e[n - 1] == '.' || e[n - 1] == ' ') return false;
  for (size_t i = 0; i < n; ++i)
    if (e[i] < 0x20 || strchr("\\:<>\"|?*", e[i])) return false;
  return !IsDeviceName(e, n);
}

}  // namespace

bool IsValidUtf8(const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n;) {
    const unsigned c = s[i];
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray
    // continuation byte or F8..FF gives 0.
    const size_t len = c < 0x80         ? 1
                       : (c >> 5) == 6  ? 2
                       : (c >> 4) == 14 ? 3
                       : (c >> 3) == 30 ? 4
                                        : 0;
    // Also refuses a zero byte and a sequence cut off by the end of the text.
    if (c == 0 || len == 0 || len > n - i) return false;
    // Keeps the lead byte's payload bits: the mask is 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0, below 0x80, so the overlong form is refused; ED A0 80 gives
    // 0xD800, a surrogate; F4 90 80 80 gives 0x110000, past the top; E2 82 AC gives 0x20AC and
    // passes.
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool Layout2PathAllowed(const uint8_t* path, size_t n) {
  if (n == 0 || n > kLayout2MaxPath || !IsValidUtf8(path, n)) return false;
  size_t start = 0;
  // Running i up to n lets the last element, which no '/' ends, be checked too: "a/b" checks "a",
  // then "b". A leading '/' makes an empty first element, so absolute paths fail.
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && path[i] != '/') continue;
    if (!ElementAllowed(path + start, i - start)) return false;
    start = i + 1;
  }
  return true;
}

bool IsLayout2Start(const uint8_t* first4) { return memcmp(first4, kLayout2Magic, 4) == 0; }

bool IsLayout2Body(ArchiveReader& reader, int64_t bodyStart) {
  uint8_t first[4];
  // A failed seek or short read also counts as "not layout 2".
  return reader.Seek(bodyStart) && ReadExactly(reader, first, 4) && IsLayout2Start(first);
}

namespace {

// The encryption record at `at`, ending at or before end.
Status ParseEncryption(const uint8_t* b, size_t at, size_t end, Layout2Head& head) {
  const Status damaged = Status::Error(kLayout2Damaged);
  // The text loop kept at at or below end, so end - at cannot wrap.
  if (end - at < kLayout2CryptFixed) return damaged;
  const uint8_t* r = b + at;
  // Any method other than AES-GCM is reported as needing a newer reader, not as damage.
  if (r[0] != kLayout2AesGcm) return Status::Error(kLayout2Newer);
  Layout2Encryption& c = head.crypt;
  c.iterations = U32(r + 4);
  c.sealedSize = U16(r + 40);
  // The sealed command must hold at least the tag, fit the sealed buffer (tag plus 1023 bytes) and
  // fit in what is left before the checksum.
  if (c.iterations < kLayout2MinIterations || c.iterations > kLayout2MaxIterations ||
      c.sealedSize < kGcmTagSize || c.sealedSize > sizeof c.sealed ||
      c.sealedSize > end - at - kLayout2CryptFixed)
    return damaged;
  // Copies the head's first 64 bytes and the record's fixed part (iterations, salt, sealed size)
  // into bound, which UnsealLayout2Head gives Open with the sealed command.
  memcpy(c.bound, b, kLayout2FixedHead);
  memcpy(c.bound + kLayout2FixedHead, r, kLayout2CryptFixed);
  memcpy(c.sealed, r + kLayout2CryptFixed, c.sealedSize);
  // The head's own run-after text is not read: the command is sealed.
  head.texts[static_cast<int>(ArchiveText::RunCommand)].size = 0;
  return Status::Ok();
}

}  // namespace

Status ParseLayout2Head(const uint8_t* b, size_t n, Layout2Head& head) {
  const Status damaged = Status::Error(kLayout2Damaged);
  if (n < kLayout2FixedHead || !IsLayout2Start(b)) return damaged;
  // The version is checked before the size, so a newer head reads as newer even when its size
  // rules differ.
  if (U16(b + 4) != kLayout2Version) return Status::Error(kLayout2Newer);
  head.flags = U16(b + 6);
  // Any flag bit other than encryption is unknown and refused as newer rather than ignored.
  if (head.flags & ~kLayout2FlagEncrypted) return Status::Error(kLayout2Newer);
  head.headSize = U32(b + 8);
  head.pieceSize = U32(b + 12);
  head.entryCount = U64(b + 16);
  head.directoryOffset = U64(b + 24);
  head.directoryStored = U64(b + 32);
  head.directorySize = U64(b + 40);
  head.textFlags = U32(b + 48);
  const size_t size = head.headSize;
  // The smallest head is 64 + 6 × 2 + 4 = 80 bytes: the fixed part, six empty text lengths and the
  // Adler-32 of every byte before it, held in the last four.
  if (size != n || size < kLayout2FixedHead + 2 * kArchiveTextCount + 4 || size > kLayout2MaxHead ||
      U32(b + size - 4) != Adler(b, size - 4))
    return damaged;
  // The directory must start past the head, and offset plus stored size must fit in 64 bits.
  if (head.pieceSize < kLayout2MinPiece || head.pieceSize > kLayout2MaxPiece ||
      head.entryCount == 0 || head.entryCount > kLayout2MaxEntries || head.directoryOffset < size ||
      head.directoryStored < 8 || head.directoryStored > UINT64_MAX - head.directoryOffset ||
      head.directorySize > kLayout2MaxDirectory)
    return damaged;
  size_t at = kLayout2FixedHead;
  // The texts follow the fixed part in ArchiveText order, each a 16-bit length and that many
  // bytes, all before the checksum. With all six empty, at goes from 64 to 76 = 80 - 4.
  for (Layout2Text& t : head.texts) {
    if (at + 2 > size - 4) return damaged;
    t.size = U16(b + at);
    at += 2;
    if (t.size > kLayout2MaxText || t.size > size - 4 - at || !IsValidUtf8(b + at, t.size))
      return damaged;
    memcpy(t.bytes, b + at, t.size);
    at += t.size;
  }
  return head.Encrypted() ? ParseEncryption(b, at, size - 4, head) : Status::Ok();
}

Status ReadLayout2Head(ArchiveReader& reader, int64_t bodyStart, Layout2Head& head) {
  uint8_t fixed[kLayout2FixedHead];
  if (!reader.Seek(bodyStart) || !ReadExactly(reader, fixed, sizeof fixed))
    return Status::Error(kLayout2Damaged);
  const uint32_t size = U32(fixed + 8);
  // A bad magic or size is left to ParseLayout2Head on the 64 bytes alone, so one function picks
  // the error: damaged, or newer for an unknown version or flag.
  if (!IsLayout2Start(fixed) || size < kLayout2FixedHead || size > kLayout2MaxHead)
    return ParseLayout2Head(fixed, sizeof fixed, head);
  uint8_t* bytes = static_cast<uint8_t*>(malloc(size));
  if (!bytes) return Status::Error(kInternalError);
  memcpy(bytes, fixed, sizeof fixed);
  // The head's remaining size - 64 bytes follow the fixed ones; a short read is damage.
  Status s = ReadExactly(reader, bytes + sizeof fixed, size - sizeof fixed)
                 ? ParseLayout2Head(bytes, size, head)
                 : Status::Error(kLayout2Damaged);
  free(bytes);
  return s;
}

// k must be below pieces; Index has checked that all of the list lies inside the directory.
uint32_t Layout2Entry::StoredPiece(uint64_t k) const { return U32(pieceSizes + 4 * k); }

uint32_t Layout2Entry::PieceBytes(uint64_t k, uint32_t pieceSize) const {
  // Every piece holds pieceSize bytes except the last, which holds the rest: a 2,500,000-byte file
  // with 1,048,576-byte pieces has 3, the last of 402,848 bytes.
  return k + 1 < pieces ? pieceSize : static_cast<uint32_t>(size - k * pieceSize);
}

Layout2Directory::~Layout2Directory() { Free(); }

// Leaves the directory empty (count 0), so a failed Read or Parse never leaves half an index, and
// the object can be filled again.
void Layout2Directory::Free() {
  free(bytes_);
  free(starts_);
  bytes_ = nullptr;
  starts_ = nullptr;
  size_ = 0;
  count_ = total_ = pieces_ = 0;
}

// i must be below count(): nothing checks it. The record is a kind byte (1 = folder), a byte not
// read here, a 16-bit path size and the path; after it an 8-byte time, and for a file the size,
// the offset and the list of stored piece sizes.
Layout2Entry Layout2Directory::Entry(uint64_t i) const {
  Layout2Entry e;
  const uint8_t* r = bytes_ + starts_[i];
  e.folder = r[0] == 1;
  e.pathSize = U16(r + 2);
  e.path = r + 4;
  const uint8_t* f = e.path + e.pathSize;
  e.modified = U64(f);
  if (e.folder) return e;
  e.size = U64(f + 8);
  e.offset = U64(f + 16);
  // Ceiling division; the head keeps pieceSize at 4096 or more, and an empty file has no pieces.
  e.pieces = (e.size + pieceSize_ - 1) / pieceSize_;
  e.pieceSizes = f + kLayout2FileRecord;
  return e;
}

// Walks the records: each must lie inside the directory, and each file's pieces inside the data.
Status Layout2Directory::Index(const Layout2Head& head) {
  const Status bad = Status::Error(kLayout2BadDirectory);
  // The smallest record is a folder with a one-byte path: a count beyond that is a lie.
  if (head.entryCount > size_ / (4 + 1 + kLayout2FolderRecord)) return bad;
  starts_ = static_cast<uint32_t*>(malloc(head.entryCount * sizeof(uint32_t)));
  if (!starts_) return Status::Error(kInternalError);
  pieceSize_ = head.pieceSize;
  // An encrypted piece carries its tag after the smallest stream.
  const uint32_t least = head.Encrypted() ? 8 + kGcmTagSize : 8;
  size_t at = 0;
  for (uint64_t i = 0; i < head.entryCount; ++i) {
    if (size_ - at < 4) return bad;
    const uint8_t* r = bytes_ + at;
    const size_t pathSize = U16(r + 2);
    // Only kinds 0 (file) and 1 (folder), with a path of 1 to 4095 bytes.
    if (r[0] > 1 || pathSize == 0 || pathSize > kLayout2MaxPath) return bad;
    size_t need = 4 + pathSize + (r[0] == 1 ? kLayout2FolderRecord : kLayout2FileRecord);
    if (size_ - at < need) return bad;
    // Offsets fit in 32 bits because the directory is at most 256 MiB.
    starts_[i] = static_cast<uint32_t>(at);
    count_ = i + 1;
    if (r[0] == 0) {
      const uint8_t* f = r + 4 + pathSize;
      const uint64_t size = U64(f + 8), offset = U64(f + 16);
      // Sizes below 2^62 keep the piece count and the totals in range; the first piece must start
      // past the head.
      if (size >= kLayout2MaxFileSize || offset < head.headSize) return bad;
      const uint64_t pieces = (size + pieceSize_ - 1) / pieceSize_;
      // Dividing the bytes left, not multiplying pieces by 4, keeps a huge count from wrapping.
      if (pieces > (size_ - at - need) / 4) return bad;
      need += static_cast<size_t>(pieces) * 4;
      uint64_t end = offset;
      // A file's pieces lie back to back from its offset, each between the floor and
      // MaxStoredPiece, and the last must end by the directory's offset.
      for (uint64_t k = 0; k < pieces; ++k) {
        const uint32_t stored = U32(f + kLayout2FileRecord + 4 * k);
        if (stored < least || stored > head.MaxStoredPiece()) return bad;
        end += stored;
      }
      if (end > head.directoryOffset) return bad;
      total_ += size;
      pieces_ += pieces;
    }
    at += need;
  }
  // Every byte must belong to a record: trailing bytes make the directory bad.
  return at == size_ ? Status::Ok() : bad;
}

Status Layout2Directory::Parse(const uint8_t* bytes, size_t n, const Layout2Head& head) {
  Free();
  if (n != head.directorySize) return Status::Error(kLayout2BadDirectory);
  // One byte for an empty directory keeps the buffer non-null, since malloc(0) may return null;
  // Index then refuses it, as entryCount is at least 1.
  bytes_ = static_cast<uint8_t*>(malloc(n ? n : 1));
  if (!bytes_) return Status::Error(kInternalError);
  memcpy(bytes_, bytes, n);
  size_ = n;
  Status s = Index(head);
  if (!s) Free();
  return s;
}

bool InflateExactly(const uint8_t* in, uint32_t stored, uint8_t* out, uint32_t expect) {
  z_stream zs = {};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<uint8_t*>(in);
  zs.avail_in = stored;
  zs.next_out = out;
  zs.avail_out = expect;
  // One call with all the input and exactly the room expected: Z_STREAM_END with nothing left on
  // either side means the stream is whole, and zlib has checked its Adler-32 at its end.
  const int rc = inflate(&zs, Z_FINISH);
  inflateEnd(&zs);
  return rc == Z_STREAM_END && zs.avail_in == 0 && zs.avail_out == 0;
}

Status Layout2Directory::Read(ArchiveReader& reader, int64_t bodyStart, const Layout2Head& head,
                              AesGcm* cipher) {
  Free();
  const Status bad = Status::Error(kLayout2BadDirectory);
  // The same margin as MaxStoredPiece (an eighth plus 1024 bytes) over the largest directory keeps
  // this allocation bounded.
  if (head.directoryStored > kLayout2MaxDirectory + (kLayout2MaxDirectory >> 3) + 1024) return bad;
  const size_t stored = static_cast<size_t>(head.directoryStored);
  const size_t size = static_cast<size_t>(head.directorySize);
  uint8_t* in = static_cast<uint8_t*>(malloc(stored));
  bytes_ = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (!in || !bytes_) {
    free(in);
    Free();
    return Status::Error(kInternalError);
  }
  // The directory's offset counts from the body's start, as do the pieces'.
  bool ok = reader.Seek(bodyStart + static_cast<int64_t>(head.directoryOffset)) &&
            ReadExactly(reader, in, stored);
  size_t packed = stored;
  if (ok && head.Encrypted()) {
    uint8_t nonce[kGcmNonceSize];
    Layout2Nonce(kNonceDirectory, head.directoryOffset, nonce);
    // The last 16 bytes are the tag; the rest is opened in place. When stored is too small, the
    // check after cipher fails before packed, which has wrapped, is used.
    packed -= kGcmTagSize;
    ok = cipher && stored >= kGcmTagSize + 8 &&
         cipher->Open(nonce, nullptr, 0, in, packed, in + packed);
  }
  ok = ok && InflateExactly(in, static_cast<uint32_t>(packed), bytes_, static_cast<uint32_t>(size));
  free(in);
  // size_ is set even on failure; Free then clears it.
  size_ = size;
  Status s = ok ? Index(head) : bad;
  if (!s) Free();
  return s;
}

// Byte 0 is the kind, bytes 1 to 8 the position low byte first, the rest zero: piece kind 1 at
// 0x1234 gives 01 34 12 00 and so on.
void Layout2Nonce(uint8_t kind, uint64_t position, uint8_t (&nonce)[kGcmNonceSize]) {
  nonce[0] = kind;
  for (size_t i = 1; i < kGcmNonceSize; ++i)
    nonce[i] = i <= 8 ? static_cast<uint8_t>(position >> (8 * (i - 1))) : 0;
}

Status DeriveLayout2Key(const Layout2Head& head, const uint8_t* password, size_t n,
                        Layout2Key& key) {
  // An empty or over-long password gets the wrong-password error before the slow derivation; no
  // key it derives is checked here.
  if (n == 0 || n > kLayout2MaxPassword) return Status::Error(kLayout2WrongPassword);
  return DerivePbkdf2Sha256(password, n, head.crypt.Salt(), kLayout2SaltSize, head.crypt.iterations,
                            key.bytes)
             ? Status::Ok()
             : Status::Error(kInternalError);
}

Status UnsealLayout2Head(Layout2Head& head, const Layout2Key& key) {
  const Layout2Encryption& c = head.crypt;
  AesGcm cipher;
  if (!cipher.SetKey(key.bytes)) return Status::Error(kInternalError);
  uint8_t nonce[kGcmNonceSize];
  Layout2Nonce(kNonceCommand, 0, nonce);
  Layout2Text opened;
  // ParseEncryption kept sealedSize at least the tag's size, so this is 0 to 1023; the tag follows
  // the ciphertext in sealed.
  opened.size = static_cast<uint16_t>(c.sealedSize - kGcmTagSize);
  memcpy(opened.bytes, c.sealed, opened.size);
  // A failed open reports a wrong password; a changed bound byte fails it just the same.
  if (!cipher.Open(nonce, c.bound, sizeof c.bound, opened.bytes, opened.size,
                   c.sealed + opened.size))
    return Status::Error(kLayout2WrongPassword);
  // The opened command must be valid UTF-8, like the head's plain texts.
  if (!IsValidUtf8(opened.bytes, opened.size)) return Status::Error(kLayout2Damaged);
  head.texts[static_cast<int>(ArchiveText::RunCommand)] = opened;
  return Status::Ok();
}

}  // namespace lumo
