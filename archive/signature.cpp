#include "archive/signature.h"

#include <string.h>

#include "archive/trailer.h"

namespace lumo {
namespace {

constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint32_t kPe32 = 0x10B;
constexpr uint32_t kSecurityDirectory = 4;
constexpr int kMaxPadding = 7;  // signing pads to a multiple of 8
// Linkers put the section table within the first 2 KB (ours: under 1.2 KB, debug sections
// included).
constexpr uint32_t kHeaderBytes = 2048;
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

// The end of the symbol table and of the string table after it, whose first word is its own
// length: past the file's end when that word cannot be read.
int64_t SymbolsEnd(ArchiveReader& reader, uint32_t table, uint32_t count) {
  const int64_t strings = int64_t{table} + int64_t{count} * 18;
  uint8_t length[4];
  if (!reader.Seek(strings) || !ReadExactly(reader, length, 4)) return strings + 4;
  return strings + Get32(length);
}

}  // namespace

int64_t ProgramImageEnd(ArchiveReader& reader, int64_t size) {
  uint8_t h[kHeaderBytes];
  const uint32_t n = size < kHeaderBytes ? static_cast<uint32_t>(size) : kHeaderBytes;
  if (size < 0x40 || !reader.Seek(0) || !ReadExactly(reader, h, n)) return -1;
  if (Get16(h) != ('M' | 'Z' << 8)) return -1;
  // Headers that run past the bytes read: cut off when the file ends before 2 KB.
  const int64_t cut = n < kHeaderBytes ? size + 1 : -1;
  const uint64_t pe = Get32(h + 0x3C);
  if (pe + 24 > n) return cut;
  if (Get32(h + pe) != kPeSignature) return -1;
  // The file header: section count, symbol table and its count, the optional header's size.
  const uint32_t sections = Get16(h + pe + 6);
  const uint64_t table = pe + 24 + Get16(h + pe + 20);
  if (table + 40 * sections > n) return cut;
  if (sections == 0) return -1;
  int64_t end = static_cast<int64_t>(table + 40 * sections);
  for (const uint8_t* s = h + table; s < h + table + 40 * sections; s += 40) {
    const int64_t rawEnd = int64_t{Get32(s + 20)} + Get32(s + 16);  // raw data: offset + size
    if (Get32(s + 16) && rawEnd > end) end = rawEnd;
  }
  if (const uint32_t symbols = Get32(h + pe + 12)) {
    const int64_t symbolsEnd = SymbolsEnd(reader, symbols, Get32(h + pe + 16));
    if (symbolsEnd > end) end = symbolsEnd;
  }
  return end;
}

bool IsWholeProgramHalf(ArchiveReader& reader) {
  const int64_t size = reader.SeekEnd();
  const int64_t image = ProgramImageEnd(reader, size);
  if (image < 0) return true;
  // Padding, when there is any, makes the length a multiple of 8 (lumo-pack writes it so); a
  // record that ends elsewhere lost its last bytes.
  const int64_t end = SettingsRecordEnd(reader, size);
  const int64_t padding = end - int64_t{kTrailerSize} - image;
  return padding == 0 || (padding > 0 && padding <= kMaxPadding && end % 8 == 0);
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
