// list --json and info --json: one JSON object each, the fields described in lumo-pack(1).
#pragma once

#include <ostream>
#include <string>

#include "tools/lumo-pack/codepage.h"
#include "tools/lumo-pack/pack.h"

namespace lumo::pack {

int ListJson(const std::string& path, Codepage cp, std::ostream& out, const PasswordAsk& ask = {});
int InfoJson(const std::string& path, Codepage cp, std::ostream& out);

// text (UTF-8) as a JSON string: quotes and backslashes escaped, control characters and bytes
// that are not UTF-8 as \u00XX (such a byte read as Latin-1).
std::string JsonString(const std::string& text);
// An archive text of code page cp as a JSON string, escaped likewise.
std::string ArchiveJsonString(const std::string& bytes, Codepage cp);

}  // namespace lumo::pack
