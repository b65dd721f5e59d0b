/*
 * Reads the body's entry count and walks the chain of fixed-size entry headers into a FileTable,
 * with accessors that read fields at fixed offsets.
 */
#include "archive/file_table.h"

#include <string.h>

namespace lumo {

// memcpy reads fields at any offset regardless of alignment, in host byte order.
int32_t EntryHeader::Int32At(size_t offset) const {
  int32_t v;
  memcpy(&v, bytes + offset, sizeof v);
  return v;
}

void EntryHeader::SetInt32(size_t offset, int32_t value) {
  memcpy(bytes + offset, &value, sizeof value);
}

double EntryHeader::TimeStamp() const {
  double v;
  memcpy(&v, bytes + kTimeStamp, sizeof v);
  return v;
}

void EntryHeader::SetTimeStamp(double value) { memcpy(bytes + kTimeStamp, &value, sizeof value); }

Status ReadFileTable(ArchiveReader& reader, int64_t bodyStart, FileTable& table,
                     int64_t* nextHeader) {
  // count grows one header at a time, so after a failure it counts the headers read plus the one
  // that failed.
  table.count = 0;
  bool at = reader.Seek(bodyStart);
  int32_t n = 0;
  if (!at || !ReadExactly(reader, &n, sizeof n)) return Status::Error(kNoFileCount);
  if (n > kMaxEntries) return Status::Error(kTooManyFiles);
  uint8_t flag;
  if (!ReadExactly(reader, &flag, 1)) return Status::Error(kNoMultiPartitionFlag);
  int64_t position = bodyStart + kFirstHeaderOffset;
  for (int32_t i = 0; i < n; ++i) {
    EntryHeader& h = table.entries[table.count++];
    if (!reader.Seek(position) || !ReadExactly(reader, h.bytes, kEntryHeaderSize))
      return Status::Error(kNoFileHeader);
    // Each header's NextHeader is relative to bodyStart. A negative count skips the loop.
    position = bodyStart + h.NextHeader();
  }
  if (nextHeader) *nextHeader = position;
  return Status::Ok();
}

int64_t SumUnpackedSizes(const FileTable& table, int count) {
  int64_t sum = 0;
  // The cap keeps the loop inside entries.
  if (count > kMaxEntries) count = kMaxEntries;
  for (int i = 0; i < count; ++i) sum += table.entries[i].UnpackedSize();
  return sum;
}

}  // namespace lumo
