// Short-string fields of the archive's records (ShortText itself is the platform's, shared
// with the launcher).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace lumo {

// The text of a stored short-string field of fieldSize bytes (length byte first). A length byte
// above the field's capacity (fieldSize - 1) is cut to the capacity: nothing is read beyond the
// field.
ShortText FieldText(const uint8_t* field, size_t fieldSize);
template <size_t N>
ShortText FieldText(const uint8_t (&field)[N]) {
  return FieldText(field, N);
}

// Stores text into a field of fieldSize bytes: length byte, the bytes, zeros after them.
// False (field unchanged) when the text is longer than the field's capacity.
bool StoreFieldText(uint8_t* field, size_t fieldSize, const ShortText& text);
template <size_t N>
bool StoreFieldText(uint8_t (&field)[N], const ShortText& text) {
  return StoreFieldText(field, N, text);
}

}  // namespace lumo
