#include "archive_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "archive/scrambler.h"
#include "archive/trailer.h"
#include "support.h"

namespace lumo::e2e {
namespace {

void Put32(std::string& s, size_t at, int32_t v) { std::memcpy(&s[at], &v, 4); }

std::string Compress(const std::string& data) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  std::string out(n, '\0');
  int r = compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                    reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                    Z_BEST_COMPRESSION);
  EXPECT_EQ(r, Z_OK);
  out.resize(n);
  return out;
}

void Field(SettingsTrailer& t, TrailerField f, const std::string& text) {
  EXPECT_TRUE(StorePlainField(t, f, ShortText(text.data(), text.size()))) << text;
}

}  // namespace

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

BuiltArchive BuildArchive(const ArchiveSpec& spec, const std::wstring& folder,
                          const std::wstring& programName) {
  BuiltArchive built;
  built.program = folder + L"\\" + programName;
  built.body = spec.sideFile ? folder + L"\\" + Widen(kSideFileName) : built.program;
  auto stub = ReadBytes(WindowsPath(LUMO_E2E_LUMO));
  EXPECT_TRUE(stub) << "no lumo.exe at " << LUMO_E2E_LUMO;
  if (!stub) return built;
  const int64_t bodyStart = spec.sideFile ? 0 : static_cast<int64_t>(stub->size());

  std::string body(5, '\0');
  Put32(body, 0, static_cast<int32_t>(spec.files.size()));
  int number = 0;
  for (const auto& f : spec.files) {
    std::string stream = Compress(f.data);
    size_t h = body.size();
    std::string header(164, '\0');
    Put32(header, 0, ++number);
    double stamp = 46000.5;
    std::memcpy(&header[4], &stamp, 8);
    int32_t first = static_cast<int32_t>(h + 164);
    int32_t last = static_cast<int32_t>(first + stream.size() - 1);
    Put32(header, 16, last);
    EXPECT_LE(f.storedPath.size(), 103u);
    header[20] = static_cast<char>(f.storedPath.size());
    std::memcpy(&header[21], f.storedPath.data(), f.storedPath.size());
    Put32(header, 124, last + 1);
    Put32(header, 128, static_cast<int32_t>(f.data.size()));
    Put32(header, 132, first);
    body += header + stream;
    built.streams.push_back({bodyStart + first, bodyStart + last});
  }

  SettingsTrailer t;
  ClearTrailer(t);
  if (!spec.sideFile) {
    t.Marker[0] = 7;
    std::memcpy(&t.Marker[1], kArchiveMarker, 7);
    t.BodyStart = static_cast<int32_t>(bodyStart);
    t.BodyLast = static_cast<int32_t>(bodyStart + body.size() - 1);
  }
  Field(t, TrailerField::Title, spec.title);
  Field(t, TrailerField::DestFolder, spec.destFolder);
  Field(t, TrailerField::Description, spec.description);
  Field(t, TrailerField::AboutText, spec.aboutText);
  Field(t, TrailerField::WebAddress, spec.webAddress);
  if (spec.runCommand)
    Field(t, TrailerField::RunCommand, *spec.runCommand);
  else
    StoreNoneMarker(t, TrailerField::RunCommand);
  if (spec.password)
    Field(t, TrailerField::Password, *spec.password);
  else
    StoreNoneMarker(t, TrailerField::Password);
  t.Overwrite = spec.overwrite ? 1 : 0;
  t.ShowOptions = spec.showOptions ? 1 : 0;
  std::string trailer(reinterpret_cast<const char*>(&t), sizeof t);

  if (spec.sideFile) {
    EXPECT_TRUE(WriteBytes(built.body, body));
    EXPECT_TRUE(WriteBytes(built.program, *stub + trailer));
  } else {
    EXPECT_TRUE(WriteBytes(built.program, *stub + body + trailer));
  }
  return built;
}

}  // namespace lumo::e2e
