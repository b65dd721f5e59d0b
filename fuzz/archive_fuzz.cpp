// Reads any bytes as a self-extracting program (or, without the marker, as a bare "setup.1"):
// where the settings record ends (signed or not), the settings trailer and its fields, the file
// table and every entry through the engine, inflating into a counter so nothing touches the
// disk. The counter refuses bytes past 1 MiB per entry, as a full disk would: a stream that
// expands a thousandfold then costs milliseconds instead of a second, and the disk-full path is
// fuzzed too.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "archive/extraction.h"
#include "archive/signature.h"
#include "archive/trailer.h"

namespace {

class QuietHooks final : public lumo::ExtractionHooks {
 public:
  void DestinationFolder(lumo::PathText& out) override { out.Clear(); }
  void ShowStatus(const lumo::PathChar*) override {}
  void ShowProgress(int percent) override {
    if (percent < 0 || percent > 100) __builtin_trap();
  }
  bool CompletionActions(const lumo::SettingsTrailer&) override { return true; }
  void RequestEnd() override { ++ends; }
  int ends = 0;
};

class CappedTarget final : public lumo::EntryTarget {
 public:
  lumo::Status Open(const lumo::PathChar*) override {
    written_ = 0;
    return lumo::Status::Ok();
  }
  bool Write(const void*, size_t n) override {
    written_ += n;
    return written_ <= (size_t{1} << 20);
  }
  lumo::Status Finish() override { return lumo::Status::Ok(); }
  void Discard() override {}

 private:
  size_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lumo::MemoryReader reader(data, size);
  // The record never ends outside the bytes.
  const int64_t end = lumo::SettingsRecordEnd(reader, static_cast<int64_t>(size));
  if (end < 0 || end > static_cast<int64_t>(size)) __builtin_trap();
  lumo::SettingsTrailer trailer;
  lumo::ReadSettingsTrailerFrom(reader, trailer);
  for (auto field :
       {lumo::TrailerField::Title, lumo::TrailerField::DestFolder, lumo::TrailerField::Description,
        lumo::TrailerField::AboutText, lumo::TrailerField::RunCommand,
        lumo::TrailerField::WebAddress, lumo::TrailerField::Password}) {
    (void)lumo::PlainField(trailer, field);
  }
  lumo::ArchiveSource source;
  lumo::OpenReaderSource(trailer, reader, source);
  QuietHooks hooks;
  CappedTarget target;
  lumo::RunOptions options;
  options.reader = &reader;
  options.target = &target;
  (void)lumo::ExtractionRunOn(trailer, source, hooks, options);
  // The run ends the program exactly once on every path past opening the source.
  if (hooks.ends != 1) __builtin_trap();
  return 0;
}
