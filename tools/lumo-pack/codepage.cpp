#include "tools/lumo-pack/codepage.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>
#include <vector>

namespace lumo::pack {

namespace {

struct Name {
  const char* text;
  Codepage cp;
};
const Name kNames[] = {
    {"ansi", Codepage::Ansi},           {"1252", Codepage::Cp1252}, {"cp1252", Codepage::Cp1252},
    {"windows-1252", Codepage::Cp1252}, {"932", Codepage::Cp932},   {"cp932", Codepage::Cp932},
    {"936", Codepage::Cp936},           {"cp936", Codepage::Cp936}, {"949", Codepage::Cp949},
    {"cp949", Codepage::Cp949},         {"950", Codepage::Cp950},   {"cp950", Codepage::Cp950},
    {"utf-8", Codepage::Raw},           {"utf8", Codepage::Raw},    {"raw", Codepage::Raw},
};

template <unsigned N>
bool DecodeIn(const uint8_t* b, size_t n, PathText& out) {
  return CodePageToPath(N, b, n, out);
}

#ifndef _WIN32
bool DecodeRaw(const uint8_t* b, size_t n, PathText& out) {
  out.Clear();
  if (std::memchr(b, 0, n)) return false;
  return out.Append(reinterpret_cast<const char*>(b), n);
}
#endif

}  // namespace

bool ParseCodepage(const std::string& name, Codepage& out) {
  std::string n;
  for (char c : name) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const Name& k : kNames)
    if (n == k.text) {
      out = k.cp;
      return true;
    }
  return false;
}

unsigned CodePageNumber(Codepage cp) {
  switch (cp) {
    case Codepage::Cp1252:
      return 1252;
    case Codepage::Cp932:
      return 932;
    case Codepage::Cp936:
      return 936;
    case Codepage::Cp949:
      return 949;
    case Codepage::Cp950:
      return 950;
    case Codepage::Raw:
      return kUtf8CodePage;
    default:
      return kAnsiCodePage;
  }
}

PathText NativePath(const std::string& native) {
  PathText p;
  if (!NativeToPath(native.c_str(), p) || p.Overflowed())
    throw PackError("path too long or not representable: " + native, 2);
  return p;
}

std::string PathToArchiveBytes(const PathText& path, Codepage cp, const std::string& what) {
  std::vector<uint8_t> out(path.size() * 4 + 4);
  size_t n = 0;
  if (!PathToCodePage(CodePageNumber(cp), path.c_str(), path.size(), out.data(), out.size(), n))
    throw PackError(what + ": a character has no byte in the chosen code page", 2);
  return std::string(reinterpret_cast<const char*>(out.data()), n);
}

NameDecoder DecoderFor(Codepage cp) {
  switch (cp) {
    case Codepage::Cp1252:
      return DecodeIn<1252>;
    case Codepage::Cp932:
      return DecodeIn<932>;
    case Codepage::Cp936:
      return DecodeIn<936>;
    case Codepage::Cp949:
      return DecodeIn<949>;
    case Codepage::Cp950:
      return DecodeIn<950>;
#ifdef _WIN32
    case Codepage::Raw:
      return DecodeIn<kUtf8CodePage>;
#else
    case Codepage::Raw:
      return DecodeRaw;
#endif
    default:
      return AnsiToPath;
  }
}

#ifdef _WIN32

Codepage DefaultCodepage() { return Codepage::Ansi; }

std::string ToArchiveBytes(const std::string& native, Codepage cp, const std::string& what) {
  if (cp == Codepage::Ansi) return native;
  return PathToArchiveBytes(NativePath(native), cp, what);
}

std::string ToDisplay(const std::string& bytes, Codepage cp) {
  PathText wide;
  if (!CodePageToPath(CodePageNumber(cp), reinterpret_cast<const uint8_t*>(bytes.data()),
                      bytes.size(), wide))
    return bytes;
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), s.data(), n,
                        nullptr, nullptr);
  return s;
}

#else

Codepage DefaultCodepage() { return Codepage::Cp1252; }

std::string ToArchiveBytes(const std::string& native, Codepage cp, const std::string& what) {
  if (cp == Codepage::Raw) return native;
  PathText p;
  if (!p.Assign(native.c_str())) throw PackError(what + " is too long", 2);
  return PathToArchiveBytes(p, cp, what);
}

std::string ToDisplay(const std::string& bytes, Codepage cp) {
  if (cp == Codepage::Raw) return bytes;
  PathText p;
  if (!CodePageToPath(CodePageNumber(cp), reinterpret_cast<const uint8_t*>(bytes.data()),
                      bytes.size(), p))
    return bytes;  // not text of that code page: shown as it is
  return p.c_str();
}

#endif

}  // namespace lumo::pack
