#include "archive/signature.h"

#include "archive/trailer.h"

namespace lumo {
namespace {

constexpr int64_t kPeOffsetField = 0x3C;  // in the DOS header
constexpr uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr int kSecurityDirectory = 4;
constexpr int kMaxPadding = 7;  // signing pads to a multiple of 8

bool ReadAt(ArchiveReader& reader, int64_t at, void* out, int64_t n) {
  return at >= 0 && reader.Seek(at) && reader.Read(out, static_cast<size_t>(n)) == n;
}

uint32_t Get16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

// The start of the certificate table when it lies inside the file and ends at its end, else -1.
int64_t CertificateTableStart(ArchiveReader& reader, int64_t size) {
  uint8_t b[4];
  if (!ReadAt(reader, 0, b, 2) || b[0] != 'M' || b[1] != 'Z') return -1;
  if (!ReadAt(reader, kPeOffsetField, b, 4)) return -1;
  const int64_t pe = Get32(b);
  // "PE\0\0", the 20-byte file header, then the optional header; the data directories follow
  // its fixed part, whose length depends on the optional header's kind.
  uint8_t h[24 + 2];
  if (!ReadAt(reader, pe, h, sizeof h) || Get32(h) != 0x00004550) return -1;
  const uint32_t optionalSize = Get16(h + 20), magic = Get16(h + 24);
  if (magic != kPe32 && magic != kPe32Plus) return -1;
  const int64_t count = magic == kPe32 ? 92 : 108;  // NumberOfRvaAndSizes; directories follow
  const int64_t entry = count + 4 + 8 * kSecurityDirectory;
  if (optionalSize < entry + 8 || !ReadAt(reader, pe + 24 + count, b, 4) ||
      Get32(b) <= kSecurityDirectory)
    return -1;
  uint8_t d[8];
  if (!ReadAt(reader, pe + 24 + entry, d, 8)) return -1;
  // A file offset, not an address; both 32-bit, so the sum cannot overflow.
  const int64_t start = Get32(d), length = Get32(d + 4);
  if (start == 0 || length == 0 || start + length != size) return -1;
  return start;
}

bool MarkerAt(ArchiveReader& reader, int64_t recordStart) {
  SettingsTrailer t;  // only the marker field is read and looked at
  return ReadAt(reader, recordStart, t.Marker, sizeof t.Marker) && HasArchiveMarker(t);
}

}  // namespace

int64_t SettingsRecordEnd(ArchiveReader& reader, int64_t size) {
  const int64_t table = CertificateTableStart(reader, size);
  if (table < 0) return size;
  const int64_t record = kTrailerSize;
  for (int64_t end = table; end >= table - kMaxPadding && end >= record; --end) {
    if (MarkerAt(reader, end - record)) return end;
    // The next position is one byte earlier: that byte must be padding.
    uint8_t pad = 1;
    if (!ReadAt(reader, end - 1, &pad, 1) || pad != 0) break;
  }
  return table;
}

}  // namespace lumo
