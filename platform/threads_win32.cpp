// Threads for the Win32 build: kept apart from the file functions so that a program using
// none of them imports none of their functions.
#include <windows.h>

#include "platform/platform.h"

namespace lumo {

Signal::~Signal() {
  if (state_) CloseHandle(state_);
}

bool Signal::Open(bool given) {
  if (!state_) state_ = CreateEventW(nullptr, FALSE, given, nullptr);
  return state_ != nullptr;
}

void Signal::Give() { SetEvent(state_); }
void Signal::Take() { WaitForSingleObject(state_, INFINITE); }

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
