// The one-line progress bar lumo-pack redraws in place when its output is a terminal.
#pragma once

#include <ostream>
#include <string>

namespace lumo::pack {

class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& out) : out_(out) {}
  // Redraws when the percentage or the name changed; name is shown escaped and cut to fit.
  void Show(int percent, const std::string& name);
  // Ends the bar's line, once something was drawn.
  void End();

 private:
  std::ostream& out_;
  int percent_ = -1;
  std::string name_;
  bool drawn_ = false;
};

// percent of done in total, 0..100 (100 when total is 0).
int PercentOf(int64_t done, int64_t total);

}  // namespace lumo::pack
