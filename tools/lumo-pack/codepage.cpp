#include "tools/lumo-pack/codepage.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>

namespace lumo::pack {

bool ParseCodepage(const std::string& name, Codepage& out) {
  std::string n;
  for (char c : name) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (n == "ansi") {
    out = Codepage::Ansi;
  } else if (n == "1252" || n == "cp1252" || n == "windows-1252") {
    out = Codepage::Cp1252;
  } else if (n == "utf-8" || n == "utf8" || n == "raw") {
    out = Codepage::Raw;
  } else {
    return false;
  }
  return true;
}

PathText NativePath(const std::string& native) {
  PathText p;
  if (!NativeToPath(native.c_str(), p) || p.Overflowed())
    throw PackError("path too long or not representable: " + native, 2);
  return p;
}

#ifdef _WIN32

Codepage DefaultCodepage() { return Codepage::Ansi; }

static UINT WinCp(Codepage cp) {
  return cp == Codepage::Cp1252 ? 1252 : cp == Codepage::Raw ? CP_UTF8 : CP_ACP;
}

static std::wstring Widen(const std::string& s, UINT cp) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

static std::string Narrow(const std::wstring& w, UINT cp, bool* lost) {
  if (w.empty()) return {};
  BOOL used = FALSE;
  BOOL* usedPtr = (cp == CP_UTF8) ? nullptr : &used;
  int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              usedPtr);
  std::string s(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        usedPtr);
  if (lost) *lost = used != FALSE;
  return s;
}

std::string ToArchiveBytes(const std::string& native, Codepage cp, const std::string& what) {
  if (cp == Codepage::Ansi) return native;
  bool lost = false;
  std::string out = Narrow(Widen(native, CP_ACP), WinCp(cp), &lost);
  if (lost) throw PackError(what + ": a character has no byte in the chosen code page", 2);
  return out;
}

std::string ToDisplay(const std::string& bytes, Codepage cp) {
  return Narrow(Widen(bytes, WinCp(cp)), CP_ACP, nullptr);
}

static bool Decode(const uint8_t* b, size_t n, PathText& out, UINT cp) {
  out.Clear();
  if (std::memchr(b, 0, n)) return false;
  std::wstring w = Widen(std::string(reinterpret_cast<const char*>(b), n), cp);
  return out.Append(w.c_str(), w.size());
}
static bool Decode1252(const uint8_t* b, size_t n, PathText& out) { return Decode(b, n, out, 1252); }
static bool DecodeUtf8(const uint8_t* b, size_t n, PathText& out) {
  return Decode(b, n, out, CP_UTF8);
}

NameDecoder DecoderFor(Codepage cp) {
  return cp == Codepage::Cp1252 ? Decode1252 : cp == Codepage::Raw ? DecodeUtf8 : AnsiToPath;
}

#else

Codepage DefaultCodepage() { return Codepage::Cp1252; }

static const uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string ToArchiveBytes(const std::string& native, Codepage cp, const std::string& what) {
  if (cp == Codepage::Raw) return native;
  std::string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(native.data());
  size_t n = native.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) throw PackError(what + ": not valid UTF-8", 2);
    unsigned cpv = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) throw PackError(what + ": not valid UTF-8", 2);
      cpv = (cpv << 6) | (s[i + k] & 0x3F);
    }
    i += len;
    int byte = -1;
    if (cpv < 0x80 || (cpv >= 0xA0 && cpv <= 0xFF)) {
      byte = static_cast<int>(cpv);
    } else {
      for (int k = 0; k < 32; ++k)
        if (kHigh[k] == cpv) byte = 0x80 + k;
    }
    if (byte < 0) throw PackError(what + ": a character has no byte in Windows-1252", 2);
    out += static_cast<char>(byte);
  }
  return out;
}

std::string ToDisplay(const std::string& bytes, Codepage cp) {
  if (cp == Codepage::Raw) return bytes;
  std::string out(bytes.size() * 3 + 1, '\0');
  Cp1252ToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data(),
               out.size());
  out.resize(std::strlen(out.c_str()));
  return out;
}

static bool DecodeRaw(const uint8_t* b, size_t n, PathText& out) {
  out.Clear();
  if (std::memchr(b, 0, n)) return false;
  return out.Append(reinterpret_cast<const char*>(b), n);
}

NameDecoder DecoderFor(Codepage cp) { return cp == Codepage::Raw ? DecodeRaw : AnsiToPath; }

#endif

}  // namespace lumo::pack
