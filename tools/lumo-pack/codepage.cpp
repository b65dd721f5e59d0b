/*
 * Links code page names, numbers and decoders, and converts texts between the command line, path
 * texts and archive bytes. kNumbered is the one table that ParseCodepage, CodePageNumber and
 * DecoderFor all search; Ansi and Raw are handled beside it. On Windows command-line text is in
 * the ANSI code page, and Ansi is the default. Elsewhere it is UTF-8, and Cp1252 is the default.
 */
#include "tools/lumo-pack/codepage.h"

#include <cstring>
#include <vector>

namespace lumo::pack {

namespace {

// One instantiation per code page gives each entry of kNumbered a plain function of the decoder's
// shape.
template <unsigned N>
bool DecodeIn(const uint8_t* b, size_t n, PathText& out) {
  return CodePageToPath(N, b, n, out);
}

struct Numbered {
  Codepage cp;
  unsigned number;
  NameDecoder decode;
};
const Numbered kNumbered[] = {
    {Codepage::Cp874, 874, DecodeIn<874>},    {Codepage::Cp932, 932, DecodeIn<932>},
    {Codepage::Cp936, 936, DecodeIn<936>},    {Codepage::Cp949, 949, DecodeIn<949>},
    {Codepage::Cp950, 950, DecodeIn<950>},    {Codepage::Cp1250, 1250, DecodeIn<1250>},
    {Codepage::Cp1251, 1251, DecodeIn<1251>}, {Codepage::Cp1252, 1252, DecodeIn<1252>},
    {Codepage::Cp1253, 1253, DecodeIn<1253>}, {Codepage::Cp1254, 1254, DecodeIn<1254>},
    {Codepage::Cp1255, 1255, DecodeIn<1255>}, {Codepage::Cp1256, 1256, DecodeIn<1256>},
    {Codepage::Cp1257, 1257, DecodeIn<1257>}, {Codepage::Cp1258, 1258, DecodeIn<1258>},
};

}  // namespace

// Matching ignores ASCII case and strips one "cp" or "windows-" prefix. "CP1252" and
// "Windows-1252" both give Cp1252, but "01252" matches nothing. On failure out is left unchanged.
bool ParseCodepage(const std::string& name, Codepage& out) {
  std::string n;
  for (char c : name) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (n == "ansi") return out = Codepage::Ansi, true;
  if (n == "utf-8" || n == "utf8" || n == "raw") return out = Codepage::Raw, true;
  for (const char* prefix : {"cp", "windows-"})
    if (n.compare(0, std::strlen(prefix), prefix) == 0) n.erase(0, std::strlen(prefix));
  for (const Numbered& k : kNumbered)
    if (n == std::to_string(k.number)) return out = k.cp, true;
  return false;
}

unsigned CodePageNumber(Codepage cp) {
  if (cp == Codepage::Raw) return kUtf8CodePage;
  for (const Numbered& k : kNumbered)
    if (k.cp == cp) return k.number;
  // Only Ansi reaches this line.
  return kAnsiCodePage;
}

PathText NativePath(const std::string& native) {
  PathText p;
  if (!NativeToPath(native.c_str(), p) || p.Overflowed())
    throw PackError("path too long or not representable: " + native, 2);
  return p;
}

std::string PathToArchiveBytes(const PathText& path, Codepage cp, const std::string& what) {
  // Four bytes per path unit plus four. PathToCodePage reports the bytes actually used in n.
  std::vector<uint8_t> out(path.size() * 4 + 4);
  size_t n = 0;
  if (!PathToCodePage(CodePageNumber(cp), path.c_str(), path.size(), out.data(), out.size(), n))
    throw PackError(what + ": a character has no byte in the chosen code page", 2);
  return std::string(reinterpret_cast<const char*>(out.data()), n);
}

NameDecoder DecoderFor(Codepage cp) {
  if (cp == Codepage::Raw) return DecodeIn<kUtf8CodePage>;
  for (const Numbered& k : kNumbered)
    if (k.cp == cp) return k.decode;
  return AnsiToPath;
}

bool DecodeToUtf8(const std::string& bytes, Codepage cp, std::string& utf8) {
  PathText p;
  if (!DecoderFor(cp)(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p) ||
      p.Overflowed())
    return false;
  // Three bytes per path unit plus a terminator. The resize drops the unused zeros.
  utf8.assign(p.size() * 3 + 1, '\0');
  PathToUtf8(p.c_str(), utf8.data(), utf8.size());
  utf8.resize(std::strlen(utf8.c_str()));
  return true;
}

std::string ToDisplay(const std::string& bytes, Codepage cp) {
  std::string utf8;
  // Raw bytes, and bytes that do not decode, are returned unchanged.
  return cp != Codepage::Raw && DecodeToUtf8(bytes, cp, utf8) ? utf8 : bytes;
}

std::string NativeToUtf8(const std::string& native) {
  PathText p;
  // A text that does not convert is returned unchanged.
  if (!NativeToPath(native.c_str(), p)) return native;
  std::string utf8(p.size() * 3 + 1, '\0');
  PathToUtf8(p.c_str(), utf8.data(), utf8.size());
  utf8.resize(std::strlen(utf8.c_str()));
  return utf8;
}

#ifdef _WIN32

Codepage DefaultCodepage() { return Codepage::Ansi; }

std::string PasswordBytes(const std::string& utf8, Codepage cp) {
  PathText wide;
  // Raw stores the UTF-8 password bytes as given. Other code pages go through UTF-16 into that
  // page.
  if (cp == Codepage::Raw) return utf8;
  if (!CodePageToPath(kUtf8CodePage, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(),
                      wide))
    throw PackError("the password is not UTF-8 text", 2);
  return PathToArchiveBytes(wide, cp, "the password");
}

std::string ToArchiveBytes(const std::string& native, Codepage cp, const std::string& what) {
  // Command-line text on Windows is already in ANSI bytes.
  if (cp == Codepage::Ansi) return native;
  return PathToArchiveBytes(NativePath(native), cp, what);
}

// UTF-8 in the ANSI code page of the console: a character it cannot hold shows as '?'.
std::string Utf8ToTerminal(const std::string& utf8) {
  PathText wide;
  if (!CodePageToPath(kUtf8CodePage, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(),
                      wide))
    return utf8;
  std::string s;
  uint8_t bytes[16];
  // Converts one character at a time, so a character the console page lacks becomes a single '?'
  // while the rest converts.
  for (size_t i = 0; i < wide.size();) {
    // A high surrogate with a unit after it is sent together with that unit, so a character beyond
    // 16 bits becomes one '?', not two.
    const bool pair = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size();
    const size_t k = pair ? 2 : 1;
    size_t n = 0;
    if (PathToCodePage(kAnsiCodePage, wide.c_str() + i, k, bytes, sizeof bytes, n))
      s.append(reinterpret_cast<const char*>(bytes), n);
    else
      s += '?';
    i += k;
  }
  return s;
}

#else

Codepage DefaultCodepage() { return Codepage::Cp1252; }

std::string PasswordBytes(const std::string& utf8, Codepage cp) {
  return ToArchiveBytes(utf8, cp, "the password");
}

std::string ToArchiveBytes(const std::string& native, Codepage cp, const std::string& what) {
  // Command-line text here is UTF-8, which Raw stores as is.
  if (cp == Codepage::Raw) return native;
  PathText p;
  if (!p.Assign(native.c_str())) throw PackError(what + " is too long", 2);
  return PathToArchiveBytes(p, cp, what);
}

std::string Utf8ToTerminal(const std::string& utf8) { return utf8; }

#endif

}  // namespace lumo::pack
