/*
 * Builds an archive program for the end-to-end tests from an ArchiveSpec. It reads the built
 * lumo.exe as a stub, writes each spec file through a BodyWriter, and turns the spec's texts and
 * flags into a SettingsTrailer. It then writes either the body to a side file with a separate
 * program, or one self-contained image. Each stream's offsets, shifted by where the body begins,
 * are recorded for tests that damage them. Noise supplies poorly compressing data.
 */
#include "archive_builder.h"

#include <gtest/gtest.h>

#include "archive/trailer.h"
#include "archive/writer.h"
#include "support.h"

namespace lumo::e2e {
namespace {

void Field(SettingsTrailer& t, TrailerField f, const std::string& text) {
  EXPECT_TRUE(StorePlainField(t, f, ShortText(text.data(), text.size()))) << text;
}

void OptionalField(SettingsTrailer& t, TrailerField f, const std::optional<std::string>& text) {
  // An absent text gets the none marker, so the trailer holds a value in the field for every case.
  if (text)
    Field(t, f, *text);
  else
    StoreNoneMarker(t, f);
}

SettingsTrailer TrailerOf(const ArchiveSpec& spec) {
  SettingsTrailer t;
  ClearTrailer(t);
  Field(t, TrailerField::Title, spec.title);
  Field(t, TrailerField::DestFolder, spec.destFolder);
  Field(t, TrailerField::Description, spec.description);
  Field(t, TrailerField::AboutText, spec.aboutText);
  Field(t, TrailerField::WebAddress, spec.webAddress);
  OptionalField(t, TrailerField::RunCommand, spec.runCommand);
  OptionalField(t, TrailerField::Password, spec.password);
  t.Overwrite = spec.overwrite ? 1 : 0;
  t.ShowOptions = spec.showOptions ? 1 : 0;
  return t;
}

std::string Text(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  // The odd multiplier spreads seeds apart, and adding 1 keeps the state from starting at zero:
  // for example, seed 0 gives x = 1. A zero state would stay zero and yield only NUL bytes.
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
  // With no stub the result keeps its paths but has no streams; the failure has already been
  // recorded.
  if (!stub) return built;

  BodyWriter body(spec.sideFile ? 0 : stub->size());
  for (const auto& f : spec.files) {
    EXPECT_EQ(body.AddData(ShortText(f.storedPath.data(), f.storedPath.size()), 46000.5,
                           f.data.data(), f.data.size()),
              WriteError::None)
        << f.storedPath;
  }
  const SettingsTrailer t = TrailerOf(spec);
  // This stays 0 for a side file, whose offsets already count from its own start.
  int32_t bodyStart = 0;
  if (spec.sideFile) {
    EXPECT_TRUE(WriteBytes(built.body, Text(body.bytes())));
    EXPECT_TRUE(WriteBytes(built.program, Text(SideFileProgram(stub->data(), stub->size(), t))));
  } else {
    ByteVector image = SelfContainedImage(stub->data(), stub->size(), body.bytes(), t, &bodyStart);
    EXPECT_TRUE(WriteBytes(built.program, Text(image)));
  }
  for (const BodyWriter::Placed& p : body.placed())
    built.streams.push_back(
        {bodyStart + int64_t{p.streamFirst}, bodyStart + int64_t{p.streamLast}});
  return built;
}

}  // namespace lumo::e2e
