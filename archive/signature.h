// Signed program files: Authenticode signing pads a PE image with zero bytes to a multiple of 8
// and appends a certificate table, which the image's security data directory points at. The
// settings record then lies before that table instead of at the very end of the file.
#pragma once

#include <cstdint>

#include "archive/reader.h"

namespace lumo {

// The offset just past the settings record in a file of `size` bytes (what SeekEnd gave). For
// a PE image (PE32 or PE32+, its headers within the first 651 bytes, as linkers put them) whose
// certificate table lies inside the file and ends at its end: the table's start or, when the
// marker is not there, the first of the up to 7 zero bytes of padding before it at which a
// record with the marker ends; with no marker anywhere there, the table's start. Any other
// file, or a table that does not end at the file's end or lies outside it: `size`.
int64_t SettingsRecordEnd(ArchiveReader& reader, int64_t size);

}  // namespace lumo
