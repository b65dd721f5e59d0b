// Threads for the Win32 build: kept apart from the file functions so that a program using
// none of them imports none of their functions.
#include <stdlib.h>
#include <windows.h>

#include "platform/platform.h"

namespace lumo {

// A slim lock and a condition, not an event: the writer thread takes and gives a signal per
// batch, and an event costs a call into the kernel (under Wine, into its server) each time.
namespace {
struct SignalState {
  SRWLOCK lock;
  CONDITION_VARIABLE condition;
  bool given;
};
}  // namespace

Signal::~Signal() { free(state_); }  // the lock and the condition need no freeing

bool Signal::Open(bool given) {
  if (!state_) {
    auto* s = static_cast<SignalState*>(malloc(sizeof(SignalState)));
    if (!s) return false;
    InitializeSRWLock(&s->lock);
    InitializeConditionVariable(&s->condition);
    state_ = s;
  }
  static_cast<SignalState*>(state_)->given = given;
  return true;
}

void Signal::Give() {
  auto* s = static_cast<SignalState*>(state_);
  AcquireSRWLockExclusive(&s->lock);
  s->given = true;
  ReleaseSRWLockExclusive(&s->lock);
  WakeConditionVariable(&s->condition);
}

void Signal::Take() {
  auto* s = static_cast<SignalState*>(state_);
  AcquireSRWLockExclusive(&s->lock);
  while (!s->given) SleepConditionVariableSRW(&s->condition, &s->lock, INFINITE, 0);
  s->given = false;
  ReleaseSRWLockExclusive(&s->lock);
}

static DWORD WINAPI ThreadMain(void* self) {
  static_cast<Thread*>(self)->RunBody();
  return 0;
}

bool Thread::Start(void (*run)(void*), void* arg) {
  Join();
  run_ = run;
  arg_ = arg;
  // A bare thread: no C runtime per-thread state is needed by what runs on it.
  HANDLE h = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
  if (!h) return false;
  *reinterpret_cast<HANDLE*>(handle_) = h;
  started_ = true;
  return true;
}

void Thread::Join() {
  if (!started_) return;
  HANDLE h = *reinterpret_cast<HANDLE*>(handle_);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  started_ = false;
}

}  // namespace lumo
