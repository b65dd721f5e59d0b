// Allocation for a program built without exceptions: the standard operator new would pull in
// the whole exception machinery of libstdc++ (about 100 KB) only to throw bad_alloc. Running out
// of memory ends the program instead.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
[[noreturn]] void OutOfMemory() { std::abort(); }
void* Allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) OutOfMemory();
  return p;
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// The engine's large blocks ask with nothrow: a failure there fails the run, not the program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// A pure virtual call is a bug; end without libstdc++'s verbose terminate handler.
extern "C" void __cxa_pure_virtual() { std::abort(); }
