// lumo-pack's extraction on every core: workers inflate entries into temporary files, and each
// target is checked and each file moved into place in archive order, so the results are those
// of the one-thread engine: a failing entry stops the run with its error,
// entries before it stand in place, none after it appears, and no temporary file is left.
// Memory is a few buffers per worker, whatever the archive's size.
#pragma once

#include <atomic>

#include "archive/extraction.h"

namespace lumo {

inline constexpr int kMaxJobs = 16;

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
// claimed is dropped.
Status RunInOrder(int count, int jobs, OrderedEntries& entries);

// The files of a run on jobs workers (1..kMaxJobs). The workers share the run's reader, one
// read at a time: reading the compressed streams costs little beside inflating them.
class ParallelExtraction final : public AllEntries {
 public:
  explicit ParallelExtraction(int jobs) : jobs_(jobs) {}
  Status Extract(ArchiveSource& source, const FileTable& table, const PathText& folder,
                 ExtractionHooks& hooks, NameDecoder decode) override;

 private:
  int jobs_;
};

}  // namespace lumo
