// The program's two forms as it has them: the main window shown and the about box made, both
// freed (and the application reset) when the scope ends.
#pragma once

#include "toolkit/application.h"
#include "ui/launch.h"
#include "ui/ufabout.h"
#include "ui/ugui.h"

namespace lumo::test {

class ProgramWindows {
 public:
  ProgramWindows() {
    Application.ResetForTests();
    CreateProgramForms();
    fextract->Show();
  }
  ~ProgramWindows() {
    FreeProgramForms();
    Application.ResetForTests();
  }
  ProgramWindows(const ProgramWindows&) = delete;
  ProgramWindows& operator=(const ProgramWindows&) = delete;
};

}  // namespace lumo::test
