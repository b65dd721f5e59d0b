// What assistive tools read of a control that the system's proxies cannot describe (a lamp
// painted by us). Screen readers, and UI Automation through its bridge, ask a window with
// WM_GETOBJECT for its client area's IAccessible; the control keeps a TAccessibility and
// passes its window's messages through Answer() first. Tools then read the name, role and
// state given here, and where the window lies on the screen; the window itself adds "invisible"
// and "unavailable" while it is hidden or disabled.
//
// oleacc.dll is loaded at the first question, from the system folder only: it is no known DLL,
// so an import could load one lying beside the program. The object handed out lives as long as
// a tool holds it; once the window or the TAccessibility is gone it answers with an error.
#pragma once

#include "toolkit/control.h"

struct TAccessibleObject;

class TAccessibility {
 public:
  // role: ROLE_SYSTEM_*; state: STATE_SYSTEM_* bits of the control itself.
  TAccessibility(long role, long state) : Role(role), state_(state) {}
  ~TAccessibility() { Disconnect(); }
  TAccessibility(const TAccessibility&) = delete;
  TAccessibility& operator=(const TAccessibility&) = delete;

  const wchar_t* Name = nullptr;  // not owned: text that outlives the control (a form's table)
  const long Role;
  long State() const { return state_; }
  // A new state; listening tools hear of a change (EVENT_OBJECT_STATECHANGE) from `window`.
  void SetState(HWND window, long state) {
    if (state == state_) return;
    state_ = state;
    if (window) NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
  }
  // For the window's procedure: true when `m` is answered (WM_GETOBJECT for the client area).
  // At WM_NCDESTROY the object handed out is cut off from the control.
  bool Answer(HWND window, TMessage& m);

 private:
  void Disconnect();
  long state_;
  TAccessibleObject* object_ = nullptr;  // one reference held while connected
};
