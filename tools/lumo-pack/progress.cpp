/*
 * Draws lumo-pack's one-line progress bar: a carriage return, a 30-cell bar, the percentage and a
 * name cut or padded to 40 bytes, redrawn over the same line. Show skips identical redraws, and
 * End closes the line.
 */
#include "tools/lumo-pack/progress.h"

#include <cstdint>
#include <cstdio>

#include "tools/lumo-pack/names.h"
#include "tools/lumo-pack/shown.h"

namespace lumo::pack {

void ProgressBar::Show(int percent, const std::string& name) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (drawn_ && percent == percent_ && name == name_) return;
  percent_ = percent;
  name_ = name;
  drawn_ = true;
  // Example: 50 percent fills 15 of the 30 cells.
  const int filled = percent * 30 / 100;
  char pct[8];
  std::snprintf(pct, sizeof pct, "%3d%%", percent);
  std::string shown = Escaped(name, Escape::Terminal);
  if (shown.size() > 40) {
    size_t cut = 37;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;  // UTF-8
    shown = shown.substr(0, cut) + "...";
  }
  // Padding to 40 bytes overwrites the tail of a longer name drawn before.
  out_ << "\r[" << std::string(filled, '#') << std::string(30 - filled, ' ') << "] " << pct << "  "
       << Utf8ToTerminal(shown) << std::string(40 - shown.size(), ' ') << std::flush;
}

void ProgressBar::End() {
  if (drawn_) out_ << "\n" << std::flush;
  drawn_ = false;
}

int PercentOf(int64_t done, int64_t total) {
  if (total <= 0) return 100;
  return static_cast<int>(done * 100 / total);
}

}  // namespace lumo::pack
