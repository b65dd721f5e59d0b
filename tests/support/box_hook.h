// The box hook for one scope: the boxes go to `hook` until the guard ends, then to whatever
// answered them before.
#pragma once

#include "toolkit/msgbox.h"

namespace lumo::test {

class ScopedBoxHook {
 public:
  explicit ScopedBoxHook(TBoxHook hook) : saved_(SetBoxHook(hook)) {}
  ~ScopedBoxHook() { SetBoxHook(saved_); }
  ScopedBoxHook(const ScopedBoxHook&) = delete;
  ScopedBoxHook& operator=(const ScopedBoxHook&) = delete;

 private:
  TBoxHook saved_;
};

}  // namespace lumo::test
