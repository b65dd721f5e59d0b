// Random-access byte sources the archive is read from: a file, or a block of memory (tests and
// fuzz targets read whole archives from a byte buffer this way).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace lumo {

class ArchiveReader {
 public:
  // Absolute position; a negative one fails and leaves the position as it was.
  virtual bool Seek(int64_t position) = 0;
  // Moves to the end; returns the size, or -1.
  virtual int64_t SeekEnd() = 0;
  virtual int64_t Tell() = 0;
  // Bytes delivered (0 at the end), or -1 when the read failed.
  virtual int64_t Read(void* buffer, size_t n) = 0;
  virtual void Close() = 0;

 protected:
  ~ArchiveReader() = default;
};

// Reads exactly n bytes, calling Read as often as it takes: a reader may hand over fewer bytes
// than asked. False when the end comes first or a read fails.
bool ReadExactly(ArchiveReader& reader, void* buffer, size_t n);

// Keeps its own position and reads at it: one system call per read, none per seek (the file
// table alone is a seek and a read per entry).
class FileReader final : public ArchiveReader {
 public:
  bool Open(const PathChar* path) {
    position_ = 0;
    return file_.OpenRead(path);
  }
  // Others may read the file meanwhile, never change, rename or delete it.
  bool OpenHeld(const PathChar* path) {
    position_ = 0;
    return file_.OpenReadHeld(path);
  }
  bool IsOpen() const { return file_.IsOpen(); }
  bool Seek(int64_t position) override {
    if (!file_.IsOpen() || position < 0) return false;
    position_ = position;
    return true;
  }
  int64_t SeekEnd() override {
    const int64_t size = file_.Size();
    if (size >= 0) position_ = size;
    return size;
  }
  int64_t Tell() override { return file_.IsOpen() ? position_ : -1; }
  int64_t Read(void* buffer, size_t n) override {
    const int64_t got = file_.ReadAt(position_, buffer, n);
    if (got > 0) position_ += got;
    return got;
  }
  void Close() override { file_.Close(); }

 private:
  File file_;
  int64_t position_ = 0;
};

// One worker's view of a reader that several threads share: its own position, and every read
// of the shared reader under lock.
class SharedReader final : public ArchiveReader {
 public:
  SharedReader(ArchiveReader& reader, Monitor& lock) : reader_(reader), lock_(lock) {}
  bool Seek(int64_t position) override {
    if (position < 0) return false;
    position_ = position;
    return true;
  }
  int64_t SeekEnd() override {
    Locked hold(lock_);
    int64_t end = reader_.SeekEnd();
    if (end >= 0) position_ = end;
    return end;
  }
  int64_t Tell() override { return position_; }
  int64_t Read(void* buffer, size_t n) override {
    Locked hold(lock_);
    if (!reader_.Seek(position_)) return -1;
    int64_t got = reader_.Read(buffer, n);
    if (got > 0) position_ += got;
    return got;
  }
  void Close() override {}

 private:
  ArchiveReader& reader_;
  Monitor& lock_;
  int64_t position_ = 0;
};

// Reads a caller's buffer, which must outlive the reader. Never fails a read.
class MemoryReader final : public ArchiveReader {
 public:
  MemoryReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  bool Seek(int64_t position) override;
  int64_t SeekEnd() override;
  int64_t Tell() override { return position_; }
  int64_t Read(void* buffer, size_t n) override;
  void Close() override {}

 private:
  const uint8_t* data_;
  size_t size_;
  int64_t position_ = 0;
};

}  // namespace lumo
