#include "archive/signature.h"

#include <string.h>

#include "archive/trailer.h"

namespace lumo {
namespace {

constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint32_t kPe32 = 0x10B;
constexpr uint32_t kSecurityDirectory = 4;
constexpr int kMaxPadding = 7;  // signing pads to a multiple of 8
// Linkers put the section table within the first 1 KB (ours end before 0x2D0).
constexpr uint32_t kHeaderBytes = 1024;
// Both reads fill one window: the file's headers, then the bytes in front of the table.
constexpr int32_t kWindow = kTrailerSize + kMaxPadding;

uint32_t Get16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;  // the format is little-endian, like the machines it runs on
  memcpy(&v, p, 4);
  return v;
}

// From the file's first bytes: the start of the certificate table when it lies inside the file
// and ends at its end, else 0 (a table at 0 would hold the whole file).
uint32_t CertificateTableStart(const uint8_t* h, uint32_t size) {
  // The DOS header gives the PE header's offset: "PE\0\0", the 20-byte file header, then the
  // optional header, whose data directories follow its fixed part. Linkers put all of it in
  // the first few hundred bytes.
  if (Get16(h) != ('M' | 'Z' << 8)) return 0;
  const uint32_t pe = Get32(h + 0x3C);
  if (pe > kWindow - 24 - 152 || Get32(h + pe) != kPeSignature) return 0;
  const uint8_t* optional = h + pe + 24;
  // The kind: 0x10B (PE32) or 0x20B (PE32+), whose fixed part is 16 bytes longer.
  const uint32_t plus = Get16(optional) - kPe32;
  if (plus & ~0x100u) return 0;
  const uint32_t count = 92 + plus / 16;  // NumberOfRvaAndSizes; the directories follow
  if (Get32(optional + count) <= kSecurityDirectory) return 0;
  const uint8_t* entry = optional + count + 4 + 8 * kSecurityDirectory;
  // A file offset, not an address; a table at 0 would hold the whole file, and 0 is "none".
  const uint32_t start = Get32(entry), length = Get32(entry + 4);
  return start < size && size - start == length ? start : 0;
}

// Not inlined: both reads share one copy (the shipped program is size-bound).
__attribute__((noinline)) bool ReadWindow(ArchiveReader& reader, uint32_t at, uint8_t* w) {
  return reader.Seek(at) && ReadExactly(reader, w, kWindow);
}

// a + b, or the largest offset when that does not fit in 32 bits (past the end of any file).
uint32_t Sum(uint32_t a, uint32_t b) { return a + b < a ? 0xFFFFFFFF : a + b; }

// ProgramImageEnd in 32 bits (the shipped program is size-bound): 0 for -1.
uint32_t ImageEnd(ArchiveReader& reader, uint32_t size) {
  uint8_t h[kHeaderBytes];
  const uint32_t n = size < kHeaderBytes ? size : kHeaderBytes;
  if (n < 2 || !reader.Seek(0) || !ReadExactly(reader, h, n) || Get16(h) != ('M' | 'Z' << 8))
    return 0;
  if (n < kHeaderBytes) return size + 1;
  const uint32_t pe = Get32(h + 0x3C);
  if (pe > kHeaderBytes - 24 || Get32(h + pe) != kPeSignature) return 0;
  // The file header: section count, symbol table and its count, the optional header's size;
  // then the section table, 40 bytes a section.
  const uint8_t* s = h + pe + 24 + Get16(h + pe + 20);
  const uint8_t* last = s + 40 * Get16(h + pe + 6);
  if (s == last || last > h + kHeaderBytes) return 0;
  uint32_t end = static_cast<uint32_t>(last - h);
  for (; s < last; s += 40) {  // raw data: size at 16, offset at 20
    const uint32_t rawEnd = Sum(Get32(s + 20), Get32(s + 16));
    if (Get32(s + 16) && rawEnd > end) end = rawEnd;
  }
  // Symbols of 18 bytes, then a string table whose first word is its own length.
  if (const uint32_t symbols = Get32(h + pe + 12)) {
    const uint32_t strings = Sum(symbols, Get32(h + pe + 16) * 18);
    uint8_t length[4];
    const uint32_t symbolsEnd = reader.Seek(strings) && ReadExactly(reader, length, 4)
                                    ? Sum(strings, Get32(length))
                                    : Sum(strings, 4);
    if (symbolsEnd > end) end = symbolsEnd;
  }
  return end;
}

}  // namespace

int64_t ProgramImageEnd(ArchiveReader& reader, int64_t size) {
  const uint32_t end =
      static_cast<uint64_t>(size) >> 32 ? 0 : ImageEnd(reader, static_cast<uint32_t>(size));
  return end ? int64_t{end} : -1;
}

bool IsWholeProgramHalf(ArchiveReader& reader) {
  const int64_t size = reader.SeekEnd();
  if (static_cast<uint64_t>(size) >> 32) return true;  // a program half is far smaller
  const uint32_t image = ImageEnd(reader, static_cast<uint32_t>(size));
  if (!image) return true;
  // Padding, when there is any, makes the length a multiple of 8 (lumo-pack writes it so); a
  // record that ends elsewhere lost its last bytes. A difference below zero wraps: too large.
  const uint32_t end = static_cast<uint32_t>(SettingsRecordEnd(reader, size));
  // A layout-2 pair record may stand between the image's padding and the settings record.
  uint8_t magic[sizeof kPairMagic];
  const uint32_t pair = reader.Seek(int64_t{end} - kTrailerSize - kPairRecordSize) &&
                                ReadExactly(reader, magic, sizeof magic) &&
                                memcmp(magic, kPairMagic, sizeof magic) == 0
                            ? kPairRecordSize
                            : 0;
  const uint32_t padding = end - kTrailerSize - pair - image;
  return padding == 0 || (padding <= kMaxPadding && end % 8 == 0);
}

int64_t SettingsRecordEnd(ArchiveReader& reader, int64_t size) {
  // A certificate table's offset is 32-bit: a file of 4 GB or more has none that ends at its
  // end (nor has a file whose size could not be had).
  if (static_cast<uint64_t>(size) >> 32) return size;
  uint8_t w[kWindow];
  // First the headers at the file's start, then the places the record can end at: the table's
  // start, or 1 to 7 bytes earlier. A table closer than that to the file's start makes the
  // offset wrap past 4 GB, and the read fails.
  const uint32_t table =
      ReadWindow(reader, 0, w) ? CertificateTableStart(w, static_cast<uint32_t>(size)) : 0;
  if (!table) return size;
  if (!ReadWindow(reader, table - kWindow, w)) return table;
  // The window was read, so the table lies at least kWindow bytes into the file.
  const uint8_t* record = w + kMaxPadding;
  for (uint32_t end = table; table - end <= kMaxPadding; --end, --record) {
    if (IsArchiveMarker(record)) return end;
    if (record[kTrailerSize - 1] != 0) break;  // one place earlier, this byte would be padding
  }
  return table;
}

}  // namespace lumo
