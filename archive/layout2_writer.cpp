// Writes layout-2 bodies (docs/layout2.md); lumo-pack and the tests use it, lumo.exe does not.
#include <zlib.h>

#include <cstring>

#include "archive/writer.h"

namespace lumo {

namespace {

// Little-endian, low byte first; bits above the width are dropped, so Put16(b, 0x12345) appends
// 0x45, then 0x23.
void Put16(ByteVector& b, uint64_t v) {
  for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put32(ByteVector& b, uint64_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(ByteVector& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBytes(ByteVector& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

}  // namespace

// Deflates n bytes into out, then appends the stream's tail: the adler32 of the uncompressed
// bytes, started from adler32's initial value. Returns false without a tail when deflating fails.
bool DeflateLayout2Piece(const uint8_t* data, size_t n, int level, ByteVector& out) {
  if (!DeflatePiece(nullptr, 0, data, n, level, true, true, out)) return false;
  StreamTail(static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(n))),
             out);
  return true;
}

// Builds the whole head: the fixed fields padded with zeros to kLayout2FixedHead, each text as a
// 16-bit length and its bytes, then the crypto record of an encrypted archive, and last an adler32
// of all of it. Its size depends only on the texts and on whether there is a cipher, so the
// placeholder that Start writes and the final head that Finish writes match in size.
ByteVector Layout2Writer::Head(bool final) const {
  ByteVector h;
  h.insert(h.end(), kLayout2Magic, kLayout2Magic + 4);
  Put16(h, kLayout2Version);
  Put16(h, cipher_ ? kLayout2FlagEncrypted : 0);
  Put32(h, headSize_);
  Put32(h, pieceSize_);
  Put64(h, count_);
  Put64(h, directoryOffset_);
  Put64(h, directoryStored_);
  Put64(h, directory_.size());
  Put32(h, texts_.hasRun ? kLayout2HasRun : 0);
  h.resize(kLayout2FixedHead, 0);
  const int run = static_cast<int>(ArchiveText::RunCommand);
  for (int t = 0; t < kArchiveTextCount; ++t) {
    // An encrypted archive stores no plain run command here; the command goes sealed into the
    // crypto record.
    const std::string& text = cipher_ && t == run ? std::string() : texts_.text[t];
    Put16(h, text.size());
    PutBytes(h, text);
  }
  if (cipher_) {
    const size_t record = h.size();
    Put32(h, kLayout2AesGcm);
    Put32(h, iterations_);
    h.insert(h.end(), salt_, salt_ + kLayout2SaltSize);
    const std::string& command = texts_.text[run];
    Put16(h, command.size() + kGcmTagSize);
    // The seal authenticates the fixed head and the crypto record up to the sealed length as
    // associated data, so a change to any offset, count, salt or iteration count makes the tag
    // fail to verify.
    ByteVector bound(h.begin(), h.begin() + kLayout2FixedHead);
    bound.insert(bound.end(), h.begin() + record, h.end());
    ByteVector sealed(command.begin(), command.end());
    uint8_t nonce[kGcmNonceSize];
    Layout2Nonce(kNonceCommand, 0, nonce);
    sealed.resize(command.size() + kGcmTagSize);
    // Only the final head is sealed, once the offsets in bound are settled. Before that, the bytes
    // only reserve the room (command plus tag), so the size stays the same.
    if (final && !cipher_->Seal(nonce, bound.data(), bound.size(), sealed.data(), command.size(),
                                sealed.data() + command.size()))
      return {};
    h.insert(h.end(), sealed.begin(), sealed.end());
  }
  Put32(h, adler32(adler32(0, nullptr, 0), h.data(), static_cast<uInt>(h.size())));
  return h;
}

// Seals bytes in place and appends the GCM tag. The nonce comes from the kind and the
// body-relative position.
bool Layout2Writer::Seal(uint8_t kind, uint64_t position, ByteVector& bytes) const {
  uint8_t nonce[kGcmNonceSize];
  Layout2Nonce(kind, position, nonce);
  const size_t n = bytes.size();
  bytes.resize(n + kGcmTagSize);
  return cipher_->Seal(nonce, nullptr, 0, bytes.data(), n, bytes.data() + n);
}

// Must come before Start, because Head reads cipher_ and salt_ to size the head. The salt is
// copied where Head puts it in the bound bytes: after the fixed head, the 4-byte algorithm and the
// 4-byte iteration count.
bool Layout2Writer::Encrypt(const std::string& password, uint32_t iterations) {
  Layout2Key key;
  Layout2Head head;
  iterations_ = head.crypt.iterations = iterations;
  cipher_ = std::make_unique<AesGcm>();
  if (!RandomBytes(salt_, sizeof salt_)) return false;
  memcpy(head.crypt.bound + kLayout2FixedHead + 8, salt_, sizeof salt_);
  return DeriveLayout2Key(head, reinterpret_cast<const uint8_t*>(password.data()), password.size(),
                          key) &&
         cipher_->SetKey(key.bytes);
}

// Writes n bytes at absolute offset at. In memory the buffer grows to fit and fills any gap with
// zeros; for a file it seeks, then writes, and a short write fails.
bool Layout2Writer::Put(uint64_t at, const void* data, size_t n) {
  if (bytes_) {
    if (bytes_->size() < at + n) bytes_->resize(at + n);
    if (n) std::memcpy(bytes_->data() + at, data, n);
    return true;
  }
  return file_->Seek(static_cast<int64_t>(at)) && file_->Write(data, n) == static_cast<int64_t>(n);
}

// Writes a placeholder head whose size fixes where the first piece starts; Finish overwrites it in
// place. A text longer than kLayout2MaxText refuses the start before anything is written.
bool Layout2Writer::Start(const Layout2Texts& texts, uint32_t pieceSize) {
  texts_ = texts;
  for (const std::string& t : texts_.text)
    if (t.size() > kLayout2MaxText) return false;
  pieceSize_ = pieceSize;
  const ByteVector head = Head(false);
  headSize_ = head.size();
  at_ = headSize_;
  failed_ = !Put(0, head.data(), head.size());
  return !failed_;
}

// Directory record: a kind byte (1 for a folder, 0 for a file), a zero byte, a 16-bit path length,
// the path, and a 64-bit modified time.
void Layout2Writer::AddFolder(const std::string& path, uint64_t modified) {
  directory_.push_back(1);
  directory_.push_back(0);
  Put16(directory_, path.size());
  PutBytes(directory_, path);
  Put64(directory_, modified);
  ++count_;
}

// A file record also holds its size and the offset its first piece will take. The AddPiece calls
// that follow append each piece's stored size after it, so a file's pieces must be added before
// the next BeginFile or AddFolder.
void Layout2Writer::BeginFile(const std::string& path, uint64_t modified, uint64_t size) {
  directory_.push_back(0);
  directory_.push_back(0);
  Put16(directory_, path.size());
  PutBytes(directory_, path);
  Put64(directory_, modified);
  Put64(directory_, size);
  Put64(directory_, at_);
  ++count_;
}

// An encrypted piece grows by the GCM tag, and the directory and offsets record that larger size.
// failed_ is sticky: after a failure the directory and offsets still advance, but every later call
// reports false.
bool Layout2Writer::AddPiece(const void* stream, size_t n) {
  if (cipher_) {
    const uint8_t* p = static_cast<const uint8_t*>(stream);
    ByteVector sealed(p, p + n);
    failed_ = failed_ || !Seal(kNoncePiece, at_, sealed);
    Put32(directory_, sealed.size());
    failed_ = failed_ || !Put(at_, sealed.data(), sealed.size());
    at_ += sealed.size();
    return !failed_;
  }
  Put32(directory_, n);
  failed_ = failed_ || !Put(at_, stream, n);
  at_ += n;
  return !failed_;
}

int64_t Layout2Writer::Finish(int level) {
  // A compressBound-sized buffer always has room for compress2's zlib stream; stored is then cut
  // to the size actually written.
  uLongf stored = compressBound(static_cast<uLong>(directory_.size()));
  ByteVector packed(stored);
  if (compress2(packed.data(), &stored, directory_.data(), static_cast<uLong>(directory_.size()),
                level) != Z_OK)
    return -1;
  // The directory follows the last piece: a 100-byte head and pieces of 40 and 60 stored bytes put
  // it at 200.
  directoryOffset_ = at_;
  packed.resize(stored);
  if (cipher_ && !Seal(kNonceDirectory, directoryOffset_, packed)) return -1;
  directoryStored_ = packed.size();
  failed_ = failed_ || !Put(at_, packed.data(), packed.size());
  at_ += packed.size();
  // The final head holds the directory's place and size. It must have the placeholder's size or it
  // would overrun the first piece. The file is left positioned at the body's end.
  const ByteVector head = Head(true);
  failed_ = failed_ || head.size() != headSize_ || !Put(0, head.data(), head.size()) ||
            (file_ && !file_->Seek(static_cast<int64_t>(at_)));
  // Returns the body's length, or -1.
  return failed_ ? -1 : static_cast<int64_t>(at_);
}

ByteVector Layout2Body(const std::vector<Layout2Item>& items, const Layout2Texts& texts,
                       uint32_t pieceSize, int level, const std::string& password,
                       uint32_t iterations) {
  ByteVector body;
  Layout2Writer w(body);
  // An empty password leaves the body unencrypted. Encrypt comes before Start because the head's
  // size depends on it.
  if (!password.empty()) w.Encrypt(password, iterations);
  w.Start(texts, pieceSize);
  // Each file is cut into pieces of pieceSize bytes, each deflated on its own: 10000 bytes with
  // pieceSize 4096 give 4096, 4096 and 1808. An empty file gets a record and no pieces.
  for (const Layout2Item& item : items) {
    if (item.folder) {
      w.AddFolder(item.path, item.modified);
      continue;
    }
    w.BeginFile(item.path, item.modified, item.data.size());
    const uint8_t* data = reinterpret_cast<const uint8_t*>(item.data.data());
    for (size_t at = 0; at < item.data.size(); at += pieceSize) {
      const size_t n = item.data.size() - at < pieceSize ? item.data.size() - at : pieceSize;
      ByteVector piece;
      DeflateLayout2Piece(data + at, n, level, piece);
      w.AddPiece(piece.data(), piece.size());
    }
  }
  w.Finish(level);
  return body;
}

}  // namespace lumo
