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

int ListJson(const std::string& path, Codepage cp, std::ostream& out) {
  OpenArchive a;
  Open(path, a);
  int64_t size = 0, packed = 0;
  out << "{\"archive\": " << JsonString(NativeToUtf8(path)) << ", \"kind\": \"" << Kind(a)
      << "\", \"entries\": [";
  for (int i = 0; i < a.table->count; ++i) {
    const EntryHeader& h = a.table->entries[i];
    const int64_t p = int64_t{h.StreamLast()} - h.StreamFirst() + 1;
    out << (i ? ", " : "") << "{\"name\": " << JsonString(Utf8Of(h.StoredPath(), cp))
        << ", \"size\": " << h.UnpackedSize() << ", \"packed\": " << p << "}";
    size += h.UnpackedSize();
    packed += p;
  }
  out << "], \"files\": " << a.table->count << ", \"size\": " << size << ", \"packed\": " << packed
      << "}\n";
  return 0;
}

int InfoJson(const std::string& path, Codepage cp, std::ostream& out) {
  OpenArchive a;
  Open(path, a);
  out << "{\"archive\": " << JsonString(NativeToUtf8(path)) << ", \"kind\": \"" << Kind(a)
      << "\", \"entries\": " << a.table->count;
  if (a.hasSettings) {
    const SettingsTrailer& t = a.trailer;
    if (a.selfContained)
      out << ", \"body_start\": " << t.BodyStart << ", \"body_last\": " << t.BodyLast;
    out << ", \"title\": " << Field(t, TrailerField::Title, cp)
        << ", \"destination\": " << Field(t, TrailerField::DestFolder, cp)
        << ", \"description\": " << Field(t, TrailerField::Description, cp)
        << ", \"about\": " << Field(t, TrailerField::AboutText, cp)
        << ", \"overwrite\": " << (t.Overwrite ? "true" : "false") << ", \"run\": "
        << (IsNoneMarker(t.RunCommand) ? "null" : Field(t, TrailerField::RunCommand, cp))
        << ", \"show_options\": " << (t.ShowOptions ? "true" : "false")
        << ", \"web\": " << Field(t, TrailerField::WebAddress, cp)
        << ", \"password\": " << (IsNoneMarker(t.Password) ? "false" : "true");
  }
  out << "}\n";
  return 0;
}

}  // namespace lumo::pack
