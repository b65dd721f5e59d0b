#include "archive/in_order.h"

#include <new>

#include "platform/platform.h"

namespace lumo {

int SlotCount(int jobs) { return 2 * jobs + 2; }

namespace {

// What the workers share, under monitor. No thread waits for another's entry: whoever finishes
// the entry next in order puts it and every ready one after it in place, so on small files the
// threads hand nothing to each other; a worker waits only when it is too far ahead.
struct Run {
  Monitor monitor;
  OrderedEntries& entries;
  int count;
  int slots;
  int claimed = 0;    // entries handed to workers
  int committed = 0;  // entries in place
  bool committing = false;
  int nextWorker = 0;
  bool callerCommits = false;
  std::atomic<bool> stop{false};
  Status failure;
  int ready[kMaxSlots];  // the index whose result the slot holds, or -1
  Status results[kMaxSlots];

  Run(OrderedEntries& e, int n, int s) : entries(e), count(n), slots(s) {
    for (int& r : ready) r = -1;
  }

  // Locked: the next entry to prepare, after waiting while the workers are too far ahead; false
  // when done.
  bool Claim(int& index) {
    while (!stop && claimed < count && claimed >= committed + slots) monitor.Wait();
    if (stop || claimed >= count) return false;
    index = claimed++;
    return true;
  }

  // Locked: commits in order every entry whose result is in, unless another thread is at it
  // (that one looks again after each commit, so no ready entry is missed).
  void CommitReady() {
    if (committing) return;
    committing = true;
    while (!stop && committed < count && ready[committed % slots] == committed) {
      const int index = committed;
      const Status prepared = results[index % slots];
      monitor.Unlock();
      Status s = entries.Commit(index, index % slots, prepared);
      monitor.Lock();
      if (!s) {
        failure = s;
        stop = true;
      } else {
        committed = index + 1;
      }
      monitor.NotifyAll();  // a slot is free, or the run has stopped
    }
    committing = false;
  }

  static void Worker(void* self) {
    Run& run = *static_cast<Run*>(self);
    Locked hold(run.monitor);
    const int worker = run.nextWorker++;
    int index;
    while (run.Claim(index)) {
      run.monitor.Unlock();
      Status s = run.entries.Prepare(worker, index, index % run.slots, run.stop);
      run.monitor.Lock();
      run.results[index % run.slots] = s;
      run.ready[index % run.slots] = index;
      if (run.callerCommits)
        run.monitor.NotifyAll();
      else
        run.CommitReady();
    }
  }

  // The caller's thread when it only commits: each entry as its result comes in.
  void CommitAll() {
    Locked hold(monitor);
    while (!stop && committed < count) {
      if (ready[committed % slots] == committed)
        CommitReady();
      else
        monitor.Wait();
    }
  }
};

}  // namespace

Status RunInOrder(int count, int jobs, OrderedEntries& entries, bool callerCommits) {
  if (jobs < 1) jobs = 1;
  if (jobs > kMaxJobs) jobs = kMaxJobs;
  Run* run = new (std::nothrow) Run(entries, count, SlotCount(jobs));
  if (!run) return Status::Error(kInternalError);
  run->callerCommits = callerCommits;
  // Otherwise the caller's thread is the first worker: one job starts no thread.
  Thread workers[kMaxJobs];
  int started = 0;
  for (int w = callerCommits ? 0 : 1; w < jobs; ++w)
    started += workers[w].Start(Run::Worker, run) ? 1 : 0;
  if (callerCommits && started == 0) {
    delete run;
    return Status::Error(kInternalError);
  }
  if (callerCommits)
    run->CommitAll();
  else
    Run::Worker(run);
  for (Thread& w : workers) w.Join();
  for (int k = run->committed; k < run->claimed; ++k) entries.Drop(k, k % run->slots);
  Status result = run->stop ? run->failure : Status::Ok();
  delete run;
  return result;
}

}  // namespace lumo
