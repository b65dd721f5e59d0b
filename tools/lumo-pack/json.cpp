/*
 * Writes the JSON objects for list --json and info --json by hand into a stream. Both open the
 * archive, then write a shared head with the path, kind and layout. ListJson then adds one object
 * per entry and keeps running totals. InfoJson adds the entry count, encryption, the body bounds
 * of a self-contained program and, when the archive has settings, the window's texts. Layout-2
 * names and texts are escaped as UTF-8; first-layout ones are converted from code page cp. Numbers
 * are written bare.
 */
#include "tools/lumo-pack/json.h"

#include <cstdio>
#include <cstring>

#include "tools/lumo-pack/pack.h"
#include "tools/lumo-pack/shown.h"

namespace lumo::pack {

namespace {

// A settings-record field is archive text in code page cp, not UTF-8, so it goes through
// ArchiveJsonString rather than JsonString.
std::string Field(const SettingsTrailer& t, TrailerField f, Codepage cp) {
  const ShortText text = PlainField(t, f);
  return ArchiveJsonString(std::string(text.data(), text.data() + text.size()), cp);
}

// The self-contained flag is checked first, so an archive with both flags is reported as
// "self-contained", and one with neither as "bare body".
const char* Kind(const OpenArchive& a) {
  return a.selfContained ? "self-contained" : a.programHalf ? "side-file pair" : "bare body";
}

// "archive", "kind" and "layout", which both objects begin with.
void Head(const std::string& path, const OpenArchive& a, std::ostream& out) {
  // The path is native text and is converted to UTF-8 before escaping. The layout is 2 exactly
  // when a layout-2 directory was read, else 1.
  out << "{\"archive\": " << JsonString(NativeToUtf8(path)) << ", \"kind\": \"" << Kind(a)
      << "\", \"layout\": " << (a.layout2 ? 2 : 1);
}

std::string Text(const Layout2Text& t) {
  return JsonString(std::string(reinterpret_cast<const char*>(t.bytes), t.size));
}

// The sums written after the entries array; size and packed are byte counts.
struct Totals {
  uint64_t files = 0, folders = 0, size = 0, packed = 0;
};

// name: already a JSON string.
void Entry(std::ostream& out, bool first, const std::string& name, bool folder, uint64_t size,
           uint64_t packed, Totals& totals) {
  // first decides the separator, so the array gets no leading comma; callers pass i == 0.
  out << (first ? "" : ", ") << "{\"name\": " << name
      << ", \"folder\": " << (folder ? "true" : "false") << ", \"size\": " << size
      << ", \"packed\": " << packed << "}";
  // The counter is chosen by reference: a folder adds one to folders, anything else to files. Size
  // and packed are added in both cases.
  ++(folder ? totals.folders : totals.files);
  totals.size += size;
  totals.packed += packed;
}

void Entries(const OpenArchive& a, Codepage cp, std::ostream& out, Totals& totals) {
  if (a.layout2) {
    for (uint64_t i = 0; i < a.layout2->directory.count(); ++i) {
      const Layout2Entry e = a.layout2->directory.Entry(i);
      uint64_t packed = 0;
      // The packed size is the sum of the stored lengths of the entry's pieces, e.g. pieces of
      // 4000 and 1200 bytes give 5200.
      for (uint64_t k = 0; k < e.pieces; ++k) packed += e.StoredPiece(k);
      Entry(out, i == 0, JsonString(std::string(reinterpret_cast<const char*>(e.path), e.pathSize)),
            e.folder, e.size, packed, totals);
    }
    return;
  }
  // First-layout entries carry no folder flag, so every one is written with folder false and
  // counted as a file.
  for (int i = 0; i < a.table->count; ++i) {
    const EntryHeader& h = a.table->entries[i];
    const ShortText path = h.StoredPath();
    // The packed size is the inclusive stream span, taken in int64_t. For example, first 100 and
    // last 199 give 100 bytes.
    Entry(out, i == 0, ArchiveJsonString(std::string(path.data(), path.data() + path.size()), cp),
          false, static_cast<uint32_t>(h.UnpackedSize()),
          uint64_t(int64_t{h.StreamLast()} - h.StreamFirst() + 1), totals);
  }
}

// The window's texts: from the settings record (first layout) or the head (layout 2).
void Texts(const OpenArchive& a, Codepage cp, std::ostream& out) {
  const SettingsTrailer& t = a.trailer;
  std::string text[kArchiveTextCount];
  // Listed in ArchiveText index order, so text[i] holds the same text for both layouts: text[4] is
  // the run command and text[5] the web address.
  static const TrailerField kFields[] = {TrailerField::Title,       TrailerField::DestFolder,
                                         TrailerField::Description, TrailerField::AboutText,
                                         TrailerField::RunCommand,  TrailerField::WebAddress};
  for (int i = 0; i < kArchiveTextCount; ++i)
    text[i] = a.layout2 ? Text(a.layout2->head.Text(static_cast<ArchiveText>(i)))
                        : Field(t, kFields[i], cp);
  // For layout 2 the head says whether there is a run command; for the first layout the RunCommand
  // field holds the none marker when there is none. With no run command, "run" is null.
  const bool run = a.layout2 ? a.layout2->head.HasRunCommand() : !IsNoneMarker(t.RunCommand);
  // An encrypted layout-2 archive opened without a key shows its run command as "(sealed)".
  // Overwrite, show_options and password always come from the settings record, whatever the
  // layout.
  const bool sealed = a.layout2 && a.layout2->head.Encrypted() && !a.key;
  out << ", \"title\": " << text[0] << ", \"destination\": " << text[1]
      << ", \"description\": " << text[2] << ", \"about\": " << text[3]
      << ", \"overwrite\": " << (t.Overwrite ? "true" : "false") << ", \"run\": "
      << (!run     ? "null"
          : sealed ? "\"(sealed)\""
                   : text[4])
      << ", \"show_options\": " << (t.ShowOptions ? "true" : "false") << ", \"web\": " << text[5]
      << ", \"password\": " << (IsNoneMarker(t.Password) ? "false" : "true");
}

}  // namespace

std::string JsonString(const std::string& text) {
  return "\"" + Escaped(text, Escape::Json) + "\"";
}

std::string ArchiveJsonString(const std::string& bytes, Codepage cp) {
  return "\"" + EscapedArchiveText(bytes, cp, Escape::Json) + "\"";
}

// ask is handed to Open, so an encrypted archive's entries can be listed. The object ends with a
// newline, and the result is 0 once it is written.
int ListJson(const std::string& path, Codepage cp, std::ostream& out, const PasswordAsk& ask) {
  OpenArchive a;
  Open(path, a, ask);
  Totals totals;
  Head(path, a, out);
  out << ", \"entries\": [";
  Entries(a, cp, out, totals);
  out << "], \"files\": " << totals.files << ", \"folders\": " << totals.folders
      << ", \"size\": " << totals.size << ", \"packed\": " << totals.packed << "}\n";
  return 0;
}

int InfoJson(const std::string& path, Codepage cp, std::ostream& out) {
  OpenArchive a;
  // Opened without a password ask. For layout 2 the entry count is therefore taken from the head's
  // entryCount.
  Open(path, a);
  Head(path, a, out);
  out << ", \"entries\": " << (a.layout2 ? a.layout2->head.entryCount : uint64_t(a.table->count))
      << ", \"encrypted\": " << (a.layout2 && a.layout2->head.Encrypted() ? "true" : "false");
  if (a.selfContained)
    out << ", \"body_start\": " << a.trailer.BodyStart << ", \"body_last\": " << a.trailer.BodyLast;
  // Without settings, the object ends after the body fields and has no text fields at all.
  if (a.hasSettings) Texts(a, cp, out);
  out << "}\n";
  return 0;
}

}  // namespace lumo::pack
