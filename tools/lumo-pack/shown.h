// Texts made safe to print: every name and text lumo-pack prints, on the terminal or in JSON,
// goes through here, so that nothing from an archive or a command line reaches the output raw.
#pragma once

#include <string>

#include "tools/lumo-pack/codepage.h"

namespace lumo::pack {

enum class Escape {
  Terminal,  // \xNN for a control character below 0x80 or a byte that is no text, \u00NN for C1
  Json,      // \u00NN for both (a byte read as Latin-1), \" and \\ as JSON wants them
};

// utf8 with its well-formed characters kept and everything else escaped: control characters
// (C0, DEL, C1) and each byte that is no UTF-8 (a lone byte, an overlong form, a surrogate).
std::string Escaped(const std::string& utf8, Escape how);

// An archive text in code page cp, decoded and escaped; a byte the code page does not decode
// (a zero byte, an undefined byte, a lead byte without its second) is escaped by itself.
std::string EscapedArchiveText(const std::string& bytes, Codepage cp, Escape how);

// For the terminal, in the terminal's encoding (UTF-8 on Linux, the ANSI code page on Windows).
std::string Printable(const std::string& utf8);
std::string PrintableArchiveText(const std::string& bytes, Codepage cp);

}  // namespace lumo::pack
