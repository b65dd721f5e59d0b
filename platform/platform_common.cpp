// Path helpers shared by both implementations.
#include "platform/platform.h"

namespace lumo {

size_t PathLength(const PathChar* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

void AddTrailingBackslash(PathText& path) {
  if (!path.empty() && path.back() != kPathSeparator) path.Append(kPathSeparator);
}

void RemoveTrailingBackslash(PathText& path) {
  if (!path.empty() && path.back() == kPathSeparator) path.Truncate(path.size() - 1);
}

static bool IsFolderCut(PathChar c) {
#ifdef _WIN32
  return c == L'\\' || c == L':';
#else
  return c == '/';
#endif
}

void FolderPart(const PathChar* path, PathText& out) {
  out.Clear();
  size_t n = PathLength(path);
  size_t cut = 0;
  for (size_t i = 0; i < n; ++i)
    if (IsFolderCut(path[i])) cut = i + 1;
  out.Append(path, cut);
}

static bool IsLevelCut(PathChar c) {
#ifdef _WIN32
  return c == L'\\' || c == L'/';  // the file system takes both
#else
  return c == '/';
#endif
}

bool MakeFolderPath(const PathChar* path) {
  PathChar level[PathText::kCapacity];
  size_t i = 0;
  for (; path[i]; ++i) {
    if (i + 1 == PathText::kCapacity) return false;
    level[i] = path[i];
    // A level ends at a separator; a drive's root ("C:"), a doubled separator's level ("a\")
    // and a share's ("\\server") stand already or cannot be made, and are passed by.
    if (i == 0 || !IsLevelCut(path[i])) continue;
    level[i] = 0;
    if (!IsFolder(level)) MakeFolder(level);
    level[i] = path[i];
  }
  level[i] = 0;
  if (i && !IsFolder(level)) MakeFolder(level);
  return i && IsFolder(level);
}

// Windows-1252: 0x80..0x9F differ from Latin-1; the five undefined bytes map to the C1 controls
// of the same value, as Windows' own table does.
static const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int Cp1252Byte(uint32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
    return static_cast<int>(codePoint);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == codePoint) return 0x80 + k;
  return -1;
}

bool AnsiToPath(const uint8_t* bytes, size_t n, PathText& out) {
  return CodePageToPath(kAnsiCodePage, bytes, n, out);
}

bool Cp1252ToUtf8(const uint8_t* bytes, size_t n, char* out, size_t cap) {
  if (cap == 0) return false;
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned c = bytes[i];
    if (c >= 0x80 && c < 0xA0) c = kCp1252High[c - 0x80];
    char buf[3];
    size_t len;
    if (c < 0x80) {
      buf[0] = static_cast<char>(c);
      len = 1;
    } else if (c < 0x800) {
      buf[0] = static_cast<char>(0xC0 | (c >> 6));
      buf[1] = static_cast<char>(0x80 | (c & 0x3F));
      len = 2;
    } else {
      buf[0] = static_cast<char>(0xE0 | (c >> 12));
      buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (c & 0x3F));
      len = 3;
    }
    if (o + len > cap - 1) {
      out[o] = 0;
      return false;
    }
    for (size_t k = 0; k < len; ++k) out[o++] = buf[k];
  }
  out[o] = 0;
  return true;
}

}  // namespace lumo
