// Test hooks (function pointers and other globals that stand in for the system) set for one
// scope: the guard puts the old value back however the scope ends, so a failed assertion that
// returns early cannot leave a hook installed for the tests that follow.
#pragma once

#include <type_traits>

namespace lumo::test {

template <class T>
class ScopedValue {
 public:
  ScopedValue(T& slot, std::type_identity_t<T> value) : slot_(slot), saved_(slot) { slot_ = value; }
  ~ScopedValue() { slot_ = saved_; }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& slot_;
  T saved_;
};

}  // namespace lumo::test
