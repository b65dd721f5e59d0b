// Extracting a layout-2 archive: pieces inflated on several threads, entries put in place one at
// a time in directory order by the caller's thread, with the first layout's rules: a failing
// entry ends the run, the entries before it stand, none after it appears, no existing file
// changes, and no path leaves the destination.
#pragma once

#include <cstdint>

#include "archive/extraction.h"
#include "archive/layout2.h"

namespace lumo {

struct Layout2Archive {
  Layout2Head head;
  Layout2Directory directory;
  const Layout2Key* key = nullptr;  // an encrypted archive's, once opened
};

// Reads and checks the head and the directory of the body at bodyStart; an encrypted archive's
// with its key (checked first). Errors: those of the head and directory, kLayout2Encrypted
// without a key, kLayout2WrongPassword with another archive's.
Status ReadLayout2(ArchiveReader& reader, int64_t bodyStart, Layout2Archive& archive,
                   const Layout2Key* key = nullptr);

// The layout-2 head of the running program's archive (the record says where its body is);
// false for the first layout or when the head cannot be read.
bool ReadOwnLayout2Head(const SettingsTrailer& trailer, Layout2Head& head);

// Inflates one piece of stored bytes (at the absolute position) into out, which must hold
// `expect` bytes; in holds the stored bytes. The stream must end exactly at its last stored byte
// and give exactly expect bytes. An encrypted archive's piece is opened first with cipher (its
// nonce holds the position less bodyStart). Error: "error" (zlib kind).
Status InflateLayout2Piece(ArchiveReader& reader, int64_t position, uint32_t stored, uint8_t* in,
                           uint8_t* out, uint32_t expect, AesGcm* cipher = nullptr,
                           int64_t bodyStart = 0);

// The entry's path under folder (which ends with a separator) in the platform's form, and the
// part inside the folder for the status line. Error: kLayout2BadPath with the path.
Status Layout2TargetPath(const PathText& folder, const Layout2Entry& entry, PathText& path,
                         PathText& shown);

// Every entry into folder, jobs threads inflating (1..kMaxJobs); every hook is called on the
// caller's thread.
Status ExtractLayout2(ArchiveReader& reader, int64_t bodyStart, const Layout2Archive& archive,
                      const PathText& folder, ExtractionHooks& hooks, int jobs);

}  // namespace lumo
