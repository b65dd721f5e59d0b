// The PE image of a program file: how long it is, and where the settings record ends when the
// file is signed. Authenticode signing pads a PE image with zero bytes to a multiple of 8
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

// Where the PE image at the file's start ends: the furthest end of its section table and its
// sections' raw data, or of the symbol table and its strings that an unstripped image carries
// after them. -1 when the file does not start with a PE image whose section table lies within
// its first 1 KB, or one without sections (nothing to measure by), or one of 4 GB or more. A file
// that starts with "MZ" and is shorter than 1 KB is cut short: a value past `size`.
int64_t ProgramImageEnd(ArchiveReader& reader, int64_t size);

// A program file without the marker holds its image, the settings record (before a certificate
// table when signed) and nothing else, or between them the 1 to 7 bytes of padding that make the
// record end at a multiple of 8: any other length is a cut or damaged file, not the program
// half of a side-file pair. A file whose image cannot be measured is not judged (true).
bool IsWholeProgramHalf(ArchiveReader& reader);

}  // namespace lumo
