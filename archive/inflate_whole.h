// A whole zlib stream held in memory, inflated at once (the program's own stored data).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

// The inflated bytes in a buffer from std::malloc, which the caller frees with std::free, and
// their count in outSize. Null when the stream is damaged, cut short or memory runs out.
uint8_t* InflateWhole(const void* data, size_t size, size_t* outSize);

}  // namespace lumo
