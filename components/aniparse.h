// Reading of Windows animated-icon data (RIFF form "ACON"), without any Windows header, so
// that the byte handling builds on Linux, is tested there and can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aniparse {

constexpr int kMaxFrames = 64;
constexpr int kTableEntries = 128;
constexpr int kHeaderFields = 9;
constexpr int kHeaderFrameCount = 1;   // field index in the "anih" header
constexpr int kHeaderDefaultRate = 7;  // field index in the "anih" header
// The smallest icon sub-chunk: one 32 x 32 image in 16 colours (22 + 744 bytes).
constexpr int32_t kMinIconChunk = 766;

// The tables that reading fills. They keep their values where reading does not reach.
struct Tables {
  int32_t header[kHeaderFields];
  int32_t rates[kTableEntries];
  int32_t sequence[kTableEntries];
};

// What the frame list does to the image that owns the icons.
class FrameSink {
 public:
  // The frame list was found: drop every frame held so far.
  virtual void ClearFrames() = 0;
  // One icon image (bitmap header, colours, mask) for slot `slot`, bytes in place.
  virtual void AddFrame(int slot, const uint8_t* image, size_t size) = 0;
  // The frame list was read to its end.
  virtual void FramesDone() = 0;

 protected:
  ~FrameSink() = default;
};

enum class Result {
  Ok,         // read to the end of what the reader expects (or the data was empty)
  ReadError,  // a read asked for more bytes than were left
};

// Reads the chunks in the order: optional "LIST" "INFO" of two sub-chunks, "anih", optional
// "rate", optional "seq ", "LIST" of frames. Every read is exact; a short one stops reading
// with ReadError, after what fitted has been stored (as a stream read would). Chunks larger
// than their table keep the first bytes and skip the rest.
Result ReadAnimation(const uint8_t* data, size_t size, Tables& tables, FrameSink& sink);

// The identifier test: the 4 bytes with everything up to and including space dropped must
// contain `tag`.
bool IdentifierIs(const uint8_t id[4], const char* tag);

}  // namespace aniparse
