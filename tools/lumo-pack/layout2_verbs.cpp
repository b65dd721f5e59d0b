// list, test and info of a layout-2 archive.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "archive/trailer.h"
#include "tools/lumo-pack/names.h"
#include "tools/lumo-pack/shown.h"
#include "tools/lumo-pack/pack_internal.h"

namespace lumo::pack {

namespace {

std::string TextOf(const Layout2Text& t) {
  return std::string(reinterpret_cast<const char*>(t.bytes), t.size);
}

// Name bytes pass through Printable, so control bytes show as escapes. A folder gets a trailing
// slash.
std::string PathOf(const Layout2Entry& e) {
  return Printable(std::string(reinterpret_cast<const char*>(e.path), e.pathSize)) +
         (e.folder ? "/" : "");
}

// Sums the stored (compressed) length of each piece. ListLayout2 calls this twice per entry, once
// for the line and once for the total.
uint64_t PackedSize(const Layout2Entry& e) {
  uint64_t packed = 0;
  for (uint64_t k = 0; k < e.pieces; ++k) packed += e.StoredPiece(k);
  return packed;
}

}  // namespace

int ListLayout2(const Layout2Archive& a, std::ostream& out) {
  // 64 bytes is enough: two 20-digit uint64 values, a space, two spaces and the terminator take
  // 44.
  char line[64];
  out << "      Size     Packed  Name\n";
  uint64_t size = 0, packed = 0, files = 0;
  for (uint64_t i = 0; i < a.directory.count(); ++i) {
    const Layout2Entry e = a.directory.Entry(i);
    std::snprintf(line, sizeof line, "%10" PRIu64 " %10" PRIu64 "  ", e.size, PackedSize(e));
    out << line << PathOf(e) << "\n";
    size += e.size;
    packed += PackedSize(e);
    // Folders are counted as the entry count minus files, e.g. 5 entries with 3 files print "3
    // files, 2 folders".
    files += e.folder ? 0 : 1;
  }
  std::snprintf(line, sizeof line, "%10" PRIu64 " %10" PRIu64 "  ", size, packed);
  out << line << files << (files == 1 ? " file" : " files") << ", " << a.directory.count() - files
      << (a.directory.count() - files == 1 ? " folder\n" : " folders\n");
  return 0;
}

int TestLayout2(OpenArchive& archive, std::ostream& out) {
  const Layout2Archive& a = *archive.layout2;
  // in holds the largest stored piece the head declares, and piece holds one inflated piece of
  // pieceSize bytes. Both are reused for every entry.
  std::vector<uint8_t> in(a.head.MaxStoredPiece()), piece(a.head.pieceSize);
  ArchiveReader& reader = *archive.source.reader();
  const int64_t body = archive.source.BodyStart;
  uint64_t bad = 0;
  AesGcm cipher;
  // The key is set once, before any entry; a failure here ends the test with exit 1.
  if (a.key && !cipher.SetKey(a.key->bytes)) throw PackError("the system has no AES-GCM", 1);
  for (uint64_t i = 0; i < a.directory.count(); ++i) {
    const Layout2Entry e = a.directory.Entry(i);
    // Each verdict is padded to 10 characters so the names line up. The piece loop runs only while
    // the verdict starts with 'o'. A bad path therefore skips inflation, and the first damaged
    // piece stops that entry.
    const char* verdict = "ok        ";
    if (!Layout2PathAllowed(e.path, e.pathSize)) verdict = "bad path  ";
    // An entry's pieces lie one after another from body + offset.
    int64_t at = body + static_cast<int64_t>(e.offset);
    for (uint64_t k = 0; k < e.pieces && verdict[0] == 'o'; ++k) {
      if (!InflateLayout2Piece(reader, at, e.StoredPiece(k), in.data(), piece.data(),
                               e.PieceBytes(k, a.head.pieceSize), a.key ? &cipher : nullptr, body))
        verdict = "damaged   ";
      // Advances by the stored length, so the next piece is read right after this one.
      at += e.StoredPiece(k);
    }
    if (verdict[0] != 'o') ++bad;
    out << verdict << PathOf(e) << "\n";
  }
  const uint64_t n = a.directory.count();
  out << (bad ? std::to_string(bad) + " of " + std::to_string(n) + " entries bad\n"
              : "all " + std::to_string(n) + " entries ok\n");
  // Exit 1 when any entry is bad, with the count, e.g. "2 of 7 entries bad".
  return bad ? 1 : 0;
}

int InfoLayout2(const OpenArchive& archive, std::ostream& out) {
  const Layout2Head& h = archive.layout2->head;
  const SettingsTrailer& t = archive.trailer;
  // The texts come from the layout-2 head. Overwrite, show options and password come from the
  // settings trailer.
  auto text = [&](ArchiveText which) { return Printable(TextOf(h.Text(which))); };
  if (archive.selfContained)
    out << "Kind: self-contained program, layout 2\n";
  else
    out << "Kind: side-file pair, layout 2 (settings from the program, body from \""
        << kSideFileName << "\")\n";
  out << "Title: " << text(ArchiveText::Title) << "\n"
      << "Destination folder: " << text(ArchiveText::DestFolder) << "\n"
      << "Description: " << text(ArchiveText::Description) << "\n"
      << "About text: " << text(ArchiveText::AboutText) << "\n"
      << "Overwrite: " << (t.Overwrite ? "yes" : "no") << "\n"
      << "Run after extraction: "
      << (!h.HasRunCommand()              ? std::string("none")
          : h.Encrypted() && !archive.key ? std::string("(sealed)")
                                          : text(ArchiveText::RunCommand))
      << "\n"
      << "Show options: " << (t.ShowOptions ? "yes" : "no") << "\n"
      << "Web address: " << text(ArchiveText::WebAddress) << "\n"
      << "Password: " << (IsNoneMarker(t.Password) ? "none" : "set") << "\n";
  // With encryption the count comes from the head. The total size is not printed, so the function
  // returns before it.
  if (h.Encrypted()) {
    // Names, sizes and the run-after command are sealed; info asks no password.
    out << "Encrypted: AES-256-GCM, key by PBKDF2-HMAC-SHA-256 in " << h.crypt.iterations
        << " rounds\nEntries: " << h.entryCount << "\n";
    return 0;
  }
  out << "Entries: " << archive.layout2->directory.count() << "\n"
      << "Size: " << archive.layout2->directory.TotalSize() << " bytes\n";
  return 0;
}

}  // namespace lumo::pack
