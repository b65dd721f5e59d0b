// lumo-pack's extraction on every core: workers inflate entries into temporary files, and each
// target is checked and each file moved into place in archive order, so the results are those
// of the one-thread engine: a failing entry stops the run with its error,
// entries before it stand in place, none after it appears, and no temporary file is left.
// Memory is a few buffers per worker, whatever the archive's size.
#pragma once

#include "archive/extraction.h"
#include "archive/in_order.h"

namespace lumo {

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
