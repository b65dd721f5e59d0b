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

}  // namespace
}  // namespace lumo
