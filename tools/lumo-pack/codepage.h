// Code pages for archive texts: the archive stores single-byte texts; the command line and the
// terminal speak UTF-8 on Linux and the ANSI code page on Windows.
#pragma once

#include <stdexcept>
#include <string>

#include "archive/extraction.h"

namespace lumo::pack {

// An error with its exit code (1: bad archive or failed run, 2: usage).
struct PackError : std::runtime_error {
  int exitCode;
  PackError(const std::string& text, int code) : std::runtime_error(text), exitCode(code) {}
};

// Every ANSI code page a Windows system can have (the window shows texts in that of the system
// it runs on).
enum class Codepage {
  Ansi,    // the system's ANSI code page (on Linux the same as Cp1252)
  Cp874,   // Thai
  Cp932,   // Japanese (Shift JIS as Windows has it)
  Cp936,   // Simplified Chinese (GBK)
  Cp949,   // Korean (Unified Hangul Code)
  Cp950,   // Traditional Chinese (Big5)
  Cp1250,  // Central European
  Cp1251,  // Cyrillic
  Cp1252,  // Western European (Windows-1252)
  Cp1253,  // Greek
  Cp1254,  // Turkish
  Cp1255,  // Hebrew
  Cp1256,  // Arabic
  Cp1257,  // Baltic
  Cp1258,  // Vietnamese
  Raw,     // UTF-8 (65001): created from the bytes as given; read back only as valid UTF-8
};

Codepage DefaultCodepage();
// "ansi", "utf-8" / "utf8" / "raw", or a code page's number, alone or after "cp" or "windows-":
// 874, 932, 936, 949, 950, 1250 to 1258.
bool ParseCodepage(const std::string& name, Codepage& out);
// The Windows code page number (kAnsiCodePage for Ansi, kUtf8CodePage for Raw).
unsigned CodePageNumber(Codepage cp);
// Text of the path into archive bytes of the code page; throws PackError (exit 2) for a
// character the code page cannot hold.
std::string PathToArchiveBytes(const PathText& path, Codepage cp, const std::string& what);

// A command-line text into archive bytes; throws PackError (exit 2) for a character the code
// page cannot hold.
std::string ToArchiveBytes(const std::string& native, Codepage cp, const std::string& what);
// A password (UTF-8 on every system: its file and the terminal give UTF-8) into archive bytes;
// throws PackError (exit 2) for a character the code page cannot hold.
std::string PasswordBytes(const std::string& utf8, Codepage cp);
// Archive bytes of the code page decoded into UTF-8; false when they are no text of it.
bool DecodeToUtf8(const std::string& bytes, Codepage cp, std::string& utf8);
// Archive bytes as UTF-8, for checks on names (the bytes as they are when they are no text of
// the code page). Printed texts go through shown.h instead.
std::string ToDisplay(const std::string& bytes, Codepage cp);
// UTF-8 in the terminal's encoding: as it is on Linux, the ANSI code page on Windows.
std::string Utf8ToTerminal(const std::string& utf8);
// Archive bytes into a path text, for extraction.
NameDecoder DecoderFor(Codepage cp);
// A command-line text (the ANSI code page on Windows) as UTF-8.
std::string NativeToUtf8(const std::string& native);
// A command-line path into a path text; throws PackError (exit 2) when it does not fit.
PathText NativePath(const std::string& native);

}  // namespace lumo::pack
