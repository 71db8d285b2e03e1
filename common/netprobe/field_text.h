// Texts in the fixed fields of records that a printer or another program
// fills: NUL-terminated within the field.
#pragma once

#include <cstddef>

// The length of the NUL-terminated text at the start of a field of `size`
// bytes, or `size` when no terminator lies within the field: such a text
// filled the field and was cut short on its way into it, and is no text.
inline size_t FieldTextLength(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  return n;
}
