// Work items prepared on several threads and put in place one at a time, in order: the results
// are those of one thread doing each item in turn.
#pragma once

#include <atomic>

#include "archive/status.h"

namespace lumo {

inline constexpr int kMaxJobs = 16;
inline constexpr int kMaxSlots = 2 * kMaxJobs + 2;

// What a parallel run does with each entry; the order rules are RunInOrder's.
class OrderedEntries {
 public:
  // On a worker thread: makes entry index ready in slot. Should return soon once stop is set.
  virtual Status Prepare(int worker, int index, int slot, const std::atomic<bool>& stop) = 0;
  // In archive order, one at a time, on the worker that found the entry next in line: puts the
  // prepared entry in place, or fails.
  virtual Status Commit(int index, int slot, const Status& prepared) = 0;
  // On the caller's thread, after the workers ended: an entry prepared (or failed) but never
  // committed leaves nothing behind.
  virtual void Drop(int index, int slot) = 0;

 protected:
  ~OrderedEntries() = default;
};

// Slots in use at once for jobs workers: how far the workers may run ahead of the commits.
int SlotCount(int jobs);

// Prepares entries 0..count-1 on jobs workers, the caller's thread the first of them (claimed in
// order, at most SlotCount ahead of the first uncommitted one), and commits them in order. The
// first failing Commit ends the run: its status is returned and every entry from it on that was
// claimed is dropped. With callerCommits, jobs threads of their own prepare and every Commit runs
// on the caller's thread (a window's controls belong to it).
Status RunInOrder(int count, int jobs, OrderedEntries& entries, bool callerCommits = false);

}  // namespace lumo
