// The order rules of lumo-pack's parallel extraction, on real threads with no disk: each input
// chooses the entry count, the workers, which entry fails (while being inflated or while being
// put in place) and small delays that shuffle the workers. Whatever the interleaving: entries
// are committed in order up to the first failure, whose error the run returns; everything
// claimed after it is dropped once; workers never run further ahead than the slots allow, never
// share a slot, and are all gone when the run returns.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "archive/parallel.h"

namespace {

constexpr int kMax = 48;

class Checked final : public lumo::OrderedEntries {
 public:
  Checked(int count, int jobs, const uint8_t* plan) : count_(count), slots_(lumo::SlotCount(jobs)) {
    for (int i = 0; i < count; ++i) plan_[i] = plan[i];
    for (auto& o : owner_) o = -1;
  }

  lumo::Status Prepare(int, int index, int slot, const std::atomic<bool>&) override {
    ++inFlight_;
    if (index < 0 || index >= count_ || slot != index % slots_) __builtin_trap();
    if (index >= committed_.load() + slots_) __builtin_trap();  // ran too far ahead
    int expected = -1;
    if (!owner_[slot].compare_exchange_strong(expected, index)) __builtin_trap();  // shared slot
    if (prepared_[index].exchange(true)) __builtin_trap();                         // prepared twice
    for (int spin = (plan_[index] >> 2) * 50; spin > 0; --spin) __asm__ volatile("");
    --inFlight_;
    done_[index] = true;
    if ((plan_[index] & 3) == 1) return Failure("prepare", index);
    return lumo::Status::Ok();
  }

  lumo::Status Commit(int index, int slot, const lumo::Status& prepared) override {
    if (index != nextCommit_++ || !done_[index] || slot != index % slots_) __builtin_trap();
    if (owner_[slot] != index) __builtin_trap();
    if (!prepared) return prepared;
    if ((plan_[index] & 3) == 2) return Failure("commit", index);
    owner_[slot] = -1;
    ++committed_;
    return lumo::Status::Ok();
  }

  void Drop(int index, int slot) override {
    if (inFlight_ != 0 || !prepared_[index] || dropped_[index]) __builtin_trap();
    if (index < committed_ || owner_[slot] != index) __builtin_trap();
    dropped_[index] = true;
    owner_[slot] = -1;
  }

  // After the run: the result and what was left match the plan.
  void Verify(const lumo::Status& s) const {
    int fail = count_;
    for (int i = 0; i < count_ && fail == count_; ++i)
      if ((plan_[i] & 3) == 1 || (plan_[i] & 3) == 2) fail = i;
    if (committed_ != fail || nextCommit_ != (fail < count_ ? fail + 1 : count_)) __builtin_trap();
    if (s.ok() != (fail == count_)) __builtin_trap();
    if (fail < count_) {
      lumo::Status want = Failure((plan_[fail] & 3) == 1 ? "prepare" : "commit", fail);
      for (size_t i = 0; want.text()[i] || s.text()[i]; ++i)
        if (want.text()[i] != s.text()[i]) __builtin_trap();
    }
    for (int i = 0; i < count_; ++i) {
      bool left = i >= fail && prepared_[i];
      if (left != dropped_[i]) __builtin_trap();  // every claimed entry from the failure on
    }
    if (inFlight_ != 0) __builtin_trap();
  }

 private:
  static lumo::Status Failure(const char* step, int index) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %d", step, index);
    return lumo::Status::Error(text);
  }

  int count_;
  int slots_;
  uint8_t plan_[kMax] = {};
  std::atomic<int> inFlight_{0};
  std::atomic<int> committed_{0};
  int nextCommit_ = 0;
  std::atomic<int> owner_[2 * lumo::kMaxJobs + 2];
  std::atomic<bool> prepared_[kMax] = {};
  std::atomic<bool> done_[kMax] = {};
  bool dropped_[kMax] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int count = data[0] % (kMax + 1);
  int jobs = 1 + data[1] % 5;
  uint8_t plan[kMax] = {};
  for (size_t i = 2; i < size && i - 2 < kMax; ++i) plan[i - 2] = data[i];
  Checked entries(count, jobs, plan);
  lumo::Status s = lumo::RunInOrder(count, jobs, entries);
  entries.Verify(s);
  return 0;
}
