// Small builders for archives in memory, and hooks that record what the engine shows.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/extraction.h"
#include "archive/file_table.h"
#include "archive/trailer.h"
#include "archive/writer.h"

namespace lumo::test {

using Bytes = std::vector<uint8_t>;
using PathString = std::basic_string<PathChar>;

inline void Put32(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
inline int32_t Get32(const Bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

struct Entry {
  std::string path;
  std::string data;
};

// A body as the builder writes it; headerAt[i] is entry i's header offset.
struct Body {
  Bytes bytes;
  std::vector<size_t> headerAt;
  // Patch a field of entry i's header.
  void Set(size_t i, size_t field, int32_t v) { Put32(bytes, headerAt[i] + field, v); }
  int32_t Get(size_t i, size_t field) const { return Get32(bytes, headerAt[i] + field); }
};

// Through the archive writer, zlib level 9, every entry stamped 45000.5.
inline Body MakeBody(const std::vector<Entry>& entries) {
  BodyWriter writer;
  for (const Entry& e : entries) {
    if (writer.AddData(ShortText(e.path.data(), e.path.size()), 45000.5, e.data.data(),
                       e.data.size()) != WriteError::None)
      ADD_FAILURE() << "the writer refused " << e.path;
  }
  Body body;
  body.bytes = writer.bytes();
  for (const BodyWriter::Placed& p : writer.placed()) body.headerAt.push_back(p.header);
  return body;
}

// stub, zeros to a multiple of 8, body, trailer with the marker; offsets absolute.
inline Bytes MakeProgram(const Bytes& stub, const Bytes& body, const SettingsTrailer& trailer) {
  return SelfContainedImage(stub.data(), stub.size(), body, trailer);
}

// The smallest PE image that signing tools accept: DOS header, PE header, an optional header
// (PE32 or PE32+) with 16 empty data directories and no sections; then code-like filler.
inline constexpr size_t kPeHeaderAt = 0x80;
inline size_t SecurityEntryAt(bool plus) { return kPeHeaderAt + 24 + (plus ? 144 : 128); }
inline Bytes PeStub(bool plus, size_t size = 1024) {
  Bytes b(size, 0);
  b[0] = 'M', b[1] = 'Z';
  Put32(b, 0x3C, kPeHeaderAt);
  std::memcpy(&b[kPeHeaderAt], "PE\0\0", 4);
  const uint16_t machine = plus ? 0x8664 : 0x14C, optionalSize = plus ? 240 : 224;
  const uint16_t characteristics = 0x0102, magic = plus ? 0x20B : 0x10B;
  std::memcpy(&b[kPeHeaderAt + 4], &machine, 2);
  std::memcpy(&b[kPeHeaderAt + 20], &optionalSize, 2);
  std::memcpy(&b[kPeHeaderAt + 22], &characteristics, 2);
  std::memcpy(&b[kPeHeaderAt + 24], &magic, 2);
  Put32(b, kPeHeaderAt + 24 + (plus ? 108 : 92), 16);  // number of data directories
  for (size_t i = 0x200; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}
// Signs the way Authenticode tools do: `padding` zero bytes, then a certificate table of
// `length` bytes (a WIN_CERTIFICATE header and filler) that the security directory points at.
// Returns the table's offset.
inline size_t SignPe(Bytes& image, bool plus, size_t padding, size_t length = 1200) {
  image.insert(image.end(), padding, 0);
  const size_t table = image.size();
  image.resize(table + length, 0x5A);
  Put32(image, table, static_cast<int32_t>(length));
  Put32(image, table + 4, 0x00020200);  // revision 2.0, PKCS#7 signed data
  Put32(image, SecurityEntryAt(plus), static_cast<int32_t>(table));
  Put32(image, SecurityEntryAt(plus) + 4, static_cast<int32_t>(length));
  return table;
}

inline SettingsTrailer EmptyTrailer() {
  SettingsTrailer t;
  ClearTrailer(t);
  return t;
}

inline void WriteFile(const std::filesystem::path& p, const void* data, size_t n) {
  std::ofstream f(p, std::ios::binary);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}
inline void WriteFile(const std::filesystem::path& p, const Bytes& b) {
  WriteFile(p, b.data(), b.size());
}
inline void WriteFile(const std::filesystem::path& p, const std::string& s) {
  WriteFile(p, s.data(), s.size());
}
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A fresh folder under the system's temporary folder, removed at the end.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device random;
    for (;;) {
      path = std::filesystem::temp_directory_path() / ("lumo-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(path)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(path))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Records every hook call.
class RecordingHooks final : public ExtractionHooks {
 public:
  PathString folder;
  std::vector<PathString> statuses;
  std::vector<int> progress;
  int completions = 0;
  int ends = 0;
  bool completionResult = true;
  bool archiveClosedAtEnd = false;

  void DestinationFolder(PathText& out) override { out.Assign(folder.c_str()); }
  void ShowStatus(const PathChar* name) override { statuses.push_back(name); }
  void ShowProgress(int percent) override { progress.push_back(percent); }
  bool CompletionActions(const SettingsTrailer&) override {
    ++completions;
    return completionResult;
  }
  void RequestEnd() override { ++ends; }
};

// Counts writes and keeps the bytes.
class CollectingTarget final : public EntryTarget {
 public:
  std::vector<PathString> paths;
  std::vector<size_t> writes;
  std::string data;
  Status Open(const PathChar* path) override {
    paths.push_back(path);
    return Status::Ok();
  }
  bool Write(const void* p, size_t n) override {
    writes.push_back(n);
    data.append(static_cast<const char*>(p), n);
    return true;
  }
  Status Finish() override { return Status::Ok(); }
  void Discard() override {}
};

}  // namespace lumo::test
