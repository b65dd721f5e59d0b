#include "tools/lumo-pack/json.h"

#include <cstdio>
#include <cstring>

#include "tools/lumo-pack/pack.h"

namespace lumo::pack {

namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  size_t n = b(0) >= 0xC2 && b(0) < 0xE0   ? 2
             : b(0) >= 0xE0 && b(0) < 0xF0 ? 3
             : b(0) >= 0xF0 && b(0) < 0xF5 ? 4
                                           : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((b(0) == 0xE0 && b(1) < 0xA0) || (b(0) == 0xED && b(1) >= 0xA0) ||
      (b(0) == 0xF0 && b(1) < 0x90) || (b(0) == 0xF4 && b(1) >= 0x90))
    return 0;
  return n;
}

// Archive bytes of the code page as UTF-8 (the bytes as they are when they are no such text).
std::string Utf8Of(const ShortText& t, Codepage cp) {
  PathText p;
  if (!DecoderFor(cp)(t.data(), t.size(), p)) return std::string(t.data(), t.data() + t.size());
  std::string s(p.size() * 3 + 1, '\0');
  PathToUtf8(p.c_str(), s.data(), s.size());
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::string Field(const SettingsTrailer& t, TrailerField f, Codepage cp) {
  return JsonString(Utf8Of(PlainField(t, f), cp));
}

const char* Kind(const OpenArchive& a) {
  return a.selfContained ? "self-contained" : a.programHalf ? "side-file pair" : "bare body";
}

// "archive", "kind" and "layout", which both objects begin with.
void Head(const std::string& path, const OpenArchive& a, std::ostream& out) {
  out << "{\"archive\": " << JsonString(NativeToUtf8(path)) << ", \"kind\": \"" << Kind(a)
      << "\", \"layout\": " << (a.layout2 ? 2 : 1);
}

std::string Text(const Layout2Text& t) {
  return JsonString(std::string(reinterpret_cast<const char*>(t.bytes), t.size));
}

struct Totals {
  uint64_t files = 0, folders = 0, size = 0, packed = 0;
};

void Entry(std::ostream& out, bool first, const std::string& name, bool folder, uint64_t size,
           uint64_t packed, Totals& totals) {
  out << (first ? "" : ", ") << "{\"name\": " << JsonString(name)
      << ", \"folder\": " << (folder ? "true" : "false") << ", \"size\": " << size
      << ", \"packed\": " << packed << "}";
  ++(folder ? totals.folders : totals.files);
  totals.size += size;
  totals.packed += packed;
}

void Entries(const OpenArchive& a, Codepage cp, std::ostream& out, Totals& totals) {
  if (a.layout2) {
    for (uint64_t i = 0; i < a.layout2->directory.count(); ++i) {
      const Layout2Entry e = a.layout2->directory.Entry(i);
      uint64_t packed = 0;
      for (uint64_t k = 0; k < e.pieces; ++k) packed += e.StoredPiece(k);
      Entry(out, i == 0, std::string(reinterpret_cast<const char*>(e.path), e.pathSize), e.folder,
            e.size, packed, totals);
    }
    return;
  }
  for (int i = 0; i < a.table->count; ++i) {
    const EntryHeader& h = a.table->entries[i];
    Entry(out, i == 0, Utf8Of(h.StoredPath(), cp), false, static_cast<uint32_t>(h.UnpackedSize()),
          uint64_t(int64_t{h.StreamLast()} - h.StreamFirst() + 1), totals);
  }
}

// The window's texts: from the settings record (first layout) or the head (layout 2).
void Texts(const OpenArchive& a, Codepage cp, std::ostream& out) {
  const SettingsTrailer& t = a.trailer;
  std::string text[kArchiveTextCount];
  static const TrailerField kFields[] = {TrailerField::Title,       TrailerField::DestFolder,
                                         TrailerField::Description, TrailerField::AboutText,
                                         TrailerField::RunCommand,  TrailerField::WebAddress};
  for (int i = 0; i < kArchiveTextCount; ++i)
    text[i] = a.layout2 ? Text(a.layout2->head.Text(static_cast<ArchiveText>(i)))
                        : Field(t, kFields[i], cp);
  const bool run = a.layout2 ? a.layout2->head.HasRunCommand() : !IsNoneMarker(t.RunCommand);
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
  std::string out = "\"";
  char code[8];
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80 ? 1 : Utf8Length(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c != 0x7f && n > 0) {
      out.append(text, i, n);
      i += n;
      continue;
    } else {
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    }
    ++i;
  }
  return out + "\"";
}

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
  Open(path, a);
  Head(path, a, out);
  out << ", \"entries\": " << (a.layout2 ? a.layout2->head.entryCount : uint64_t(a.table->count))
      << ", \"encrypted\": " << (a.layout2 && a.layout2->head.Encrypted() ? "true" : "false");
  if (a.selfContained)
    out << ", \"body_start\": " << a.trailer.BodyStart << ", \"body_last\": " << a.trailer.BodyLast;
  if (a.hasSettings) Texts(a, cp, out);
  out << "}\n";
  return 0;
}

}  // namespace lumo::pack
