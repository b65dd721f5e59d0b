/*
 * Reads and writes length-prefixed text fields, bounded by the field's size.
 */
#include "archive/short_text.h"

#include <string.h>

namespace lumo {

ShortText FieldText(const uint8_t* field, size_t fieldSize) {
  if (fieldSize == 0) return ShortText();
  size_t n = field[0];
  // An 8-byte field with length byte 200 yields 7 bytes.
  if (n > fieldSize - 1) n = fieldSize - 1;
  return ShortText(field + 1, n);
}

bool StoreFieldText(uint8_t* field, size_t fieldSize, const ShortText& text) {
  if (fieldSize == 0 || text.size() > fieldSize - 1) return false;
  // Zeroing first leaves no old bytes after the new text.
  memset(field, 0, fieldSize);
  field[0] = static_cast<uint8_t>(text.size());
  memcpy(field + 1, text.data(), text.size());
  return true;
}

}  // namespace lumo
