// A borderless top-level toolkit window to put controls on; its client area is its whole
// rectangle.
#pragma once

#include "toolkit/control.h"

namespace lumo::test {

class HostWindow : public TCustomControl {
 public:
  explicit HostWindow(TComponent* owner, int x = 40, int y = 40, int w = 200, int h = 120)
      : TCustomControl(owner) {
    SetBounds(x, y, w, h);
  }

 protected:
  void CreateParams(TCreateParams& p) override {
    TCustomControl::CreateParams(p);
    p.Style = WS_POPUP | WS_CLIPCHILDREN | (Visible() ? WS_VISIBLE : 0);
  }
};

}  // namespace lumo::test
