// Locks and the processor count for the Win32 build (lumo-pack's workers), apart from the
// thread and signal the window uses, so that the window imports none of these functions.
#include <windows.h>

#include "platform/platform.h"

namespace lumo {

int ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  DWORD n = info.dwNumberOfProcessors;
  return n < 1 ? 1 : n > 64 ? 64 : static_cast<int>(n);
}

static SRWLOCK* Srw(unsigned char* state) { return reinterpret_cast<SRWLOCK*>(state); }
static CONDITION_VARIABLE* Cond(unsigned char* state) {
  return reinterpret_cast<CONDITION_VARIABLE*>(state + 16);
}

Monitor::Monitor() {
  InitializeSRWLock(Srw(state_));
  InitializeConditionVariable(Cond(state_));
}

Monitor::~Monitor() {}  // neither needs freeing
void Monitor::Lock() { AcquireSRWLockExclusive(Srw(state_)); }
void Monitor::Unlock() { ReleaseSRWLockExclusive(Srw(state_)); }
void Monitor::Wait() { SleepConditionVariableSRW(Cond(state_), Srw(state_), INFINITE, 0); }
void Monitor::NotifyAll() { WakeAllConditionVariable(Cond(state_)); }

}  // namespace lumo
