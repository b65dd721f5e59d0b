// The archive body's head and its 164-byte entry headers, walked into a table of 1000.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/reader.h"
#include "archive/short_text.h"
#include "archive/status.h"

namespace lumo {

inline constexpr size_t kEntryHeaderSize = 164;
inline constexpr int kMaxEntries = 1000;
inline constexpr int64_t kFirstHeaderOffset = 5;  // after the count and the multi-partition flag

// One header as stored (little-endian, the double unaligned), read through accessors.
struct EntryHeader {
  static constexpr size_t kEntryNumber = 0;
  static constexpr size_t kTimeStamp = 4;
  static constexpr size_t kZero = 12;
  static constexpr size_t kStreamLast = 16;
  static constexpr size_t kStoredPath = 20;
  static constexpr size_t kStoredPathSize = 104;  // 103 characters at most
  static constexpr size_t kNextHeader = 124;
  static constexpr size_t kUnpackedSize = 128;
  static constexpr size_t kStreamFirst = 132;

  uint8_t bytes[kEntryHeaderSize];

  int32_t EntryNumber() const { return Int32At(kEntryNumber); }
  double TimeStamp() const;
  int32_t StreamLast() const { return Int32At(kStreamLast); }
  int32_t NextHeader() const { return Int32At(kNextHeader); }
  int32_t UnpackedSize() const { return Int32At(kUnpackedSize); }
  int32_t StreamFirst() const { return Int32At(kStreamFirst); }
  // The stored path, cut to 103 characters.
  ShortText StoredPath() const { return FieldText(bytes + kStoredPath, kStoredPathSize); }

  int32_t Int32At(size_t offset) const;
  void SetInt32(size_t offset, int32_t value);
  void SetTimeStamp(double value);
};
static_assert(sizeof(EntryHeader) == 164);

struct FileTable {
  int count = 0;
  EntryHeader entries[kMaxEntries];
};

// Walks the headers from bodyStart. nextHeader (optional) receives the absolute position at
// which a following header would stand. Errors: the "LOADER: " texts.
Status ReadFileTable(ArchiveReader& reader, int64_t bodyStart, FileTable& table,
                     int64_t* nextHeader = nullptr);

// Sum of UnpackedSize over the first count entries; 64-bit, so large totals do not wrap.
int64_t SumUnpackedSizes(const FileTable& table, int count);

}  // namespace lumo
