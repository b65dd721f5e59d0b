// Message pumping for the Windows tests: wait for a state by handling this thread's messages
// until it holds or a deadline passes, never for a fixed time.
#pragma once

#include <windows.h>

namespace lumo::test {

// Handles pending messages of this thread until `done()` or `ms` milliseconds have passed.
template <class Pred>
bool PumpUntil(Pred done, DWORD ms = 5000) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (GetTickCount() - start > ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Handles this thread's messages for `ms` milliseconds (for "nothing else happens" checks).
inline void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace lumo::test
