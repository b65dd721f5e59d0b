// Readers may hand over fewer bytes than asked: every reader of the archive must still get its
// bytes whole, however small the pieces.
#include "archive/reader.h"

#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace lumo {
namespace {

using test::Bytes;

// Delivers at most `piece` bytes per read, like a pipe or a slow network file.
class PieceReader final : public ArchiveReader {
 public:
  PieceReader(const Bytes& data, size_t piece) : memory_(data.data(), data.size()), piece_(piece) {}
  bool Seek(int64_t position) override { return memory_.Seek(position); }
  int64_t SeekEnd() override { return memory_.SeekEnd(); }
  int64_t Tell() override { return memory_.Tell(); }
  int64_t Read(void* buffer, size_t n) override {
    ++reads;
    return memory_.Read(buffer, n < piece_ ? n : piece_);
  }
  void Close() override {}
  int reads = 0;

 private:
  MemoryReader memory_;
  size_t piece_;
};

TEST(ReadExactly, GathersPiecesAndFailsAtTheEnd) {
  Bytes data(20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  PieceReader reader(data, 7);
  Bytes got(16);
  ASSERT_TRUE(ReadExactly(reader, got.data(), got.size()));
  EXPECT_EQ(got, Bytes(data.begin(), data.begin() + 16));
  EXPECT_EQ(reader.reads, 3);
  EXPECT_FALSE(ReadExactly(reader, got.data(), 5)) << "only 4 bytes are left";
  EXPECT_TRUE(ReadExactly(reader, got.data(), 0));
}

// A whole program image, and a bare body, read and extracted through readers that deliver 1, 7
// and 163 bytes at a time.
TEST(ReadExactly, WholeArchiveInSmallPieces) {
  const std::string big(10000, 'b');
  SettingsTrailer written = test::EmptyTrailer();
  ASSERT_TRUE(StorePlainField(written, TrailerField::Title, ShortText("Pieces", 6)));
  const Bytes body = test::MakeBody({{"C:\\A.TXT", "alpha"}, {"C:\\B.BIN", big}}).bytes;
  const Bytes program = test::MakeProgram(Bytes(300, 0x4D), body, written);
  for (size_t piece : {size_t{1}, size_t{7}, size_t{163}}) {
    for (bool bare : {false, true}) {
      SCOPED_TRACE(std::to_string(piece) + (bare ? "-byte pieces, bare body" : "-byte pieces"));
      PieceReader reader(bare ? body : program, piece);
      SettingsTrailer t;
      ReadSettingsTrailerFrom(reader, t);
      EXPECT_EQ(HasArchiveMarker(t), !bare);
      if (!bare) {
        EXPECT_EQ(std::memcmp(&t, program.data() + program.size() - 644, 644), 0);
      }
      test::RecordingHooks hooks;
      test::CollectingTarget target;
      RunOptions options;
      options.reader = &reader;
      options.target = &target;
      Status s = ExtractionRun(t, hooks, options);
      ASSERT_TRUE(s.ok()) << s.text();
      EXPECT_EQ(target.data, "alpha" + big);
      EXPECT_EQ(hooks.statuses.size(), 2u);
      EXPECT_EQ(hooks.ends, 1);
    }
  }
}

// The file reader keeps its own position (one read call, no seek call): it must answer every
// seek, tell and read as the memory reader does on the same bytes.
TEST(FileReader, AnswersAsTheMemoryReaderDoes) {
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  test::TempDir dir;
  const auto path = dir.path / "data.bin";
  test::WriteFile(path, std::string(data.begin(), data.end()));
  FileReader file;
  ASSERT_TRUE(file.Open(path.c_str()));
  MemoryReader memory(data.data(), data.size());
  struct Step {
    const char* label;
    int64_t seek;  // -2: no seek; -3: SeekEnd
    size_t read;
  };
  const Step steps[] = {
      {"read from the start", -2, 100}, {"read on", -2, 50},        {"seek back", 10, 20},
      {"seek into the end", 4990, 64},  {"read at the end", -2, 8}, {"seek past the end", 9000, 8},
      {"negative seek kept", -1, 4},    {"seek to the end", -3, 4}, {"seek to 0", 0, 5000},
      {"nothing asked", 17, 0},         {"last byte", 4999, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    if (step.seek == -3) {
      EXPECT_EQ(file.SeekEnd(), memory.SeekEnd());
    } else if (step.seek != -2) {
      EXPECT_EQ(file.Seek(step.seek), memory.Seek(step.seek));
    }
    EXPECT_EQ(file.Tell(), memory.Tell());
    Bytes a(step.read + 1, 0xEE), b(step.read + 1, 0xEE);
    EXPECT_EQ(file.Read(a.data(), step.read), memory.Read(b.data(), step.read));
    EXPECT_EQ(a, b);
    EXPECT_EQ(file.Tell(), memory.Tell());
  }
  file.Close();
  EXPECT_FALSE(file.Seek(0));
  EXPECT_EQ(file.Read(data.data(), 1), -1);
}

}  // namespace
}  // namespace lumo
