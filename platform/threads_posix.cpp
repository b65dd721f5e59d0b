// Threads for POSIX builds.
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "platform/platform.h"

namespace lumo {

int ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // Clamped to the range 1 to 64: an error (-1) or 0 gives 1, and 100 gives 64.
  return n < 1 ? 1 : n > 64 ? 64 : static_cast<int>(n);
}

namespace {
struct MonitorState {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};
// The build fails if the mutex and condition outgrow 96 bytes of state_.
static_assert(sizeof(MonitorState) <= 96);
}  // namespace

// Valid only after the constructor has built a MonitorState in these bytes.
static MonitorState& State(unsigned char* bytes) { return *reinterpret_cast<MonitorState*>(bytes); }

Monitor::Monitor() {
  // Placement new puts the state inside the Monitor's own storage, so there is no heap allocation.
  MonitorState* m = new (state_) MonitorState;
  pthread_mutex_init(&m->mutex, nullptr);
  pthread_cond_init(&m->condition, nullptr);
}

Monitor::~Monitor() {
  pthread_cond_destroy(&State(state_).condition);
  pthread_mutex_destroy(&State(state_).mutex);
}

void Monitor::Lock() { pthread_mutex_lock(&State(state_).mutex); }
void Monitor::Unlock() { pthread_mutex_unlock(&State(state_).mutex); }
// The caller must hold the lock. Wakeups can be spurious, so callers check their condition again.
void Monitor::Wait() { pthread_cond_wait(&State(state_).condition, &State(state_).mutex); }
void Monitor::NotifyAll() { pthread_cond_broadcast(&State(state_).condition); }

namespace {
struct SignalState {
  // Static initializers make init calls unnecessary.
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
  bool given = false;
};
}  // namespace

Signal::~Signal() {
  SignalState* s = static_cast<SignalState*>(state_);
  if (!s) return;
  pthread_cond_destroy(&s->condition);
  pthread_mutex_destroy(&s->mutex);
  delete s;
}

bool Signal::Open(bool given) {
  // Allocates once. A later Open only resets given. Returns false only when allocation fails.
  if (!state_) state_ = new (std::nothrow) SignalState;
  if (state_) static_cast<SignalState*>(state_)->given = given;
  return state_ != nullptr;
}

void Signal::Give() {
  SignalState* s = static_cast<SignalState*>(state_);
  pthread_mutex_lock(&s->mutex);
  // Set under the lock, so a Give with no waiter is kept for the next Take. Two Gives before a
  // Take count as one.
  s->given = true;
  pthread_cond_signal(&s->condition);
  pthread_mutex_unlock(&s->mutex);
}

void Signal::Take() {
  SignalState* s = static_cast<SignalState*>(state_);
  pthread_mutex_lock(&s->mutex);
  while (!s->given) pthread_cond_wait(&s->condition, &s->mutex);
  // Cleared after the wait, so each Give lets one Take through.
  s->given = false;
  pthread_mutex_unlock(&s->mutex);
}

// handle_ stores the pthread_t by memcpy.
static_assert(sizeof(pthread_t) <= 8);

static void* ThreadMain(void* self) {
  Thread* t = static_cast<Thread*>(self);
  t->RunBody();
  return nullptr;
}

// Any earlier thread is joined first. run_ and arg_ are set before creation so the new thread sees
// them.
bool Thread::Start(void (*run)(void*), void* arg) {
  Join();
  run_ = run;
  arg_ = arg;
  pthread_t id;
  if (pthread_create(&id, nullptr, ThreadMain, this) != 0) return false;
  memcpy(handle_, &id, sizeof id);
  // Set only on success, so Join skips a thread that never started.
  started_ = true;
  return true;
}

void Thread::Join() {
  if (!started_) return;
  pthread_t id;
  memcpy(&id, handle_, sizeof id);
  pthread_join(id, nullptr);
  started_ = false;
}

}  // namespace lumo
