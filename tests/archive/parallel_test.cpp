/*
 * Checks that parallel extraction gives exactly the one-thread engine's result. MakeCase writes a
 * program file of six entries with one fault injected at a chosen position. RunCase extracts it
 * into a folder holding old files, with jobs 0 selecting the one-thread engine, and records the
 * error, kind, statuses and resulting files. A forked child raises SIGINT at a chosen hook step to
 * check that no temporary file survives. Recorder drives RunInOrder directly to test commit order
 * and dropping.
 */
#include "archive/parallel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

#include "archive_fixture.h"

namespace lumo {
namespace {

using test::Body;
using test::Bytes;
using test::Entry;

// A linear congruential generator advanced once per byte; each byte is one of the 11 letters from
// 'a' to 'k'.
std::string Pattern(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>('a' + (seed >> 16) % 11);
  }
  return s;
}

// Names starting with '!' do not decode (a name the code page cannot take).
bool PickyDecoder(const uint8_t* bytes, size_t n, PathText& out) {
  if (n > 0 && bytes[0] == '!') return false;
  return AnsiToPath(bytes, n, out);
}

using Snapshot = std::map<std::string, std::string>;

// Top-level names only; folders are recorded as "<folder>" and files by their bytes.
Snapshot Take(const std::filesystem::path& folder) {
  Snapshot s;
  for (auto& e : std::filesystem::directory_iterator(folder))
    s[e.path().filename().string()] = e.is_directory() ? "<folder>" : test::ReadFile(e.path());
  return s;
}

struct Outcome {
  std::string error;
  ErrorKind kind;
  std::vector<test::PathString> statuses;
  Snapshot files;
};

enum class Fault { None, Damaged, CutShort, TargetFolder, NameRefused, DiskFull, TempName, Twin };

// Six entry sizes, from an empty file to 140000 bytes; Case::at indexes this list.
const std::vector<size_t> kSizes = {100, 70000, 5000, 140000, 10, 0};

struct Case {
  Fault fault;
  size_t at;
  const char* label;
};

// The case's archive as a program file in root.
std::filesystem::path MakeCase(const Case& c, const std::filesystem::path& root) {
  std::vector<Entry> entries;
  for (size_t i = 0; i < kSizes.size(); ++i)
    entries.push_back({"C:\\IN\\F" + std::to_string(i) + ".BIN", Pattern(kSizes[i], 7 + i)});
  // Each fault changes only the entry at c.at; the others keep their names and data.
  Entry& hit = entries[c.at];
  if (c.fault == Fault::NameRefused) hit.path = "!F";
  if (c.fault == Fault::TempName) hit.path = "~LUMO000.tmp";
  if (c.fault == Fault::Twin) hit.path = entries[0].path;
  // 200000 bytes exceed the 160000-byte file size limit that RunCase sets for this fault.
  if (c.fault == Fault::DiskFull) hit.data = Pattern(200000, 99);
  Body body = test::MakeBody(entries);
  int32_t first = body.Get(c.at, EntryHeader::kStreamFirst);
  // Zeroes the first byte of the entry's stream, so it no longer starts with a zlib header.
  if (c.fault == Fault::Damaged) body.bytes[first] = 0;  // not a zlib header
  // Moves the stream's last offset to just after its first byte, so the stream is cut short.
  if (c.fault == Fault::CutShort) body.Set(c.at, EntryHeader::kStreamLast, first + 1);
  std::filesystem::path prog = root / "prog.exe";
  test::WriteFile(prog, test::MakeProgram(Bytes(1024, 0x4D), body.bytes, test::EmptyTrailer()));
  return prog;
}

// One run of prog in a fresh folder holding old files of entries' names.
Outcome RunCase(const Case& c, int jobs, const std::filesystem::path& root) {
  std::filesystem::path out = root / ("jobs" + std::to_string(jobs));
  std::filesystem::create_directories(out);
  // Old files sit at the even positions, so some entries replace an existing file and others
  // create a new one.
  for (size_t i = 0; i < kSizes.size(); i += 2)
    test::WriteFile(out / ("F" + std::to_string(i) + ".BIN"), "old " + std::to_string(i));
  test::WriteFile(out / "unrelated.txt", "kept");
  if (c.fault == Fault::TargetFolder) {
    // Turns the target's place into a folder, so writing that entry must fail.
    std::filesystem::path at = out / ("F" + std::to_string(c.at) + ".BIN");
    std::filesystem::remove(at);
    std::filesystem::create_directory(at);
  }
  std::filesystem::path prog = root / "prog.exe";
  test::RecordingHooks hooks;
  hooks.folder = out.string();
  RunOptions options;
  options.programPath = prog.c_str();
  options.decode = PickyDecoder;
  ParallelExtraction parallel(jobs);
  // With jobs 0, allEntries stays unset and the one-thread engine runs.
  if (jobs > 0) options.allEntries = &parallel;
  SettingsTrailer trailer;
  EXPECT_TRUE(ReadSettingsTrailerAt(prog.c_str(), trailer).ok());

  // SIGXFSZ is ignored, so going past the limit gives a write error instead of killing the test.
  // The limit and the old handler are restored afterwards.
  rlimit was{};
  getrlimit(RLIMIT_FSIZE, &was);
  auto handler = signal(SIGXFSZ, SIG_IGN);
  if (c.fault == Fault::DiskFull) {
    rlimit limited = was;
    limited.rlim_cur = 160000;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  Status s = ExtractionRun(trailer, hooks, options);
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, handler);
  // Every run, failed or not, must request its end exactly once.
  EXPECT_EQ(hooks.ends, 1);
  return {s.text(), s.kind(), hooks.statuses, Take(out)};
}

// The one-thread engine (jobs 0 here) is the reference: any number of workers gives its result
// exactly, whatever entry fails and however.
TEST(ParallelExtraction, AFailingEntryAtAnyPositionGivesTheOneThreadResult) {
  std::vector<Case> cases;
  const std::pair<Fault, const char*> faults[] = {
      {Fault::Damaged, "damaged stream"},       {Fault::CutShort, "stream cut short"},
      {Fault::TargetFolder, "target a folder"}, {Fault::NameRefused, "name refused"},
      {Fault::DiskFull, "disk full"},           {Fault::TempName, "named like a temporary file"},
      {Fault::Twin, "same name as the first"},
  };
  cases.push_back({Fault::None, 0, "no fault"});
  for (auto [fault, label] : faults)
    for (size_t at = 0; at < kSizes.size(); ++at) cases.push_back({fault, at, label});
  for (const Case& c : cases) {
    test::TempDir dir;
    MakeCase(c, dir.path);
    Outcome one = RunCase(c, 0, dir.path);
    // A temporary-like name and a duplicate of the first name are still expected to succeed; every
    // other fault must fail.
    bool fails = c.fault != Fault::None && c.fault != Fault::TempName && c.fault != Fault::Twin;
    EXPECT_EQ(one.error.empty(), !fails) << c.label << " at " << c.at;
    for (int jobs : {1, 2, 4}) {
      Outcome many = RunCase(c, jobs, dir.path);
      SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(c.at) + ", jobs " +
                   std::to_string(jobs));
      EXPECT_EQ(many.error, one.error);
      EXPECT_EQ(many.kind, one.kind);
      EXPECT_EQ(many.statuses, one.statuses);
      EXPECT_EQ(many.files, one.files);
    }
  }
}

// The order rules alone: entries finish in any order, are committed in order, the first failure
// stops the run, and everything claimed after it is dropped.
class Recorder final : public OrderedEntries {
 public:
  explicit Recorder(int failAt) : failAt_(failAt) {}
  // Prepare may run on several workers at once, so the set is guarded by the mutex.
  Status Prepare(int, int index, int, const std::atomic<bool>&) override {
    std::lock_guard<std::mutex> hold(m_);
    prepared.insert(index);
    return Status::Ok();
  }
  Status Commit(int index, int, const Status& prepared) override {
    EXPECT_TRUE(prepared.ok());
    committed.push_back(index);
    // Committing failAt returns an error, which must stop the run after that index.
    return index == failAt_ ? Status::Error("stop here") : Status::Ok();
  }
  void Drop(int index, int) override { dropped.push_back(index); }
  std::set<int> prepared;
  std::vector<int> committed, dropped;

 private:
  int failAt_;
  std::mutex m_;
};

// Ctrl+C at the n-th name or progress step of a run, while entries are being written.
class InterruptingHooks final : public ExtractionHooks {
 public:
  // Counts every status and progress call and raises SIGINT on the call numbered at.
  InterruptingHooks(std::string folder, int at) : folder_(std::move(folder)), at_(at) {}
  void DestinationFolder(PathText& out) override { out.Assign(folder_.c_str()); }
  void ShowStatus(const PathChar*) override { Step(); }
  void ShowProgress(int) override { Step(); }
  bool CompletionActions(const SettingsTrailer&) override { return true; }
  void RequestEnd() override {}
  // True once more than at steps were seen, that is, once the raise was reached.
  bool Passed() const { return steps_ > at_; }

 private:
  void Step() {
    if (steps_++ == at_) raise(SIGINT);
  }
  std::string folder_;
  int at_;
  int steps_ = 0;
};

// Interrupted anywhere in a run, with one thread or several, the program ends by the signal and
// leaves no temporary file in the folder; files put in place before stay, and so do old ones.
TEST(ParallelExtraction, AnInterruptLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::filesystem::path prog = MakeCase({Fault::None, 0, "no fault"}, dir.path);
  for (int jobs : {0, 3}) {
    int interrupts = 0;
    for (int at = 0; at < 14; ++at) {
      const std::string label = "jobs " + std::to_string(jobs) + ", step " + std::to_string(at);
      const std::filesystem::path out =
          dir.path / ("j" + std::to_string(jobs) + "-" + std::to_string(at));
      std::filesystem::create_directories(out);
      test::WriteFile(out / "unrelated.txt", "kept");
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The child installs the interrupt cleanup before the run, so SIGINT must remove its
        // temporaries.
        RemoveTemporariesOnInterrupt();
        InterruptingHooks hooks(out.string(), at);
        RunOptions options;
        options.programPath = prog.c_str();
        ParallelExtraction parallel(jobs);
        if (jobs > 0) options.allEntries = &parallel;
        SettingsTrailer trailer;
        if (ReadSettingsTrailerAt(prog.c_str(), trailer).ok())
          ExtractionRun(trailer, hooks, options);
        // Exit 3 means the run ended before step at; exit 4 means the raise happened but the
        // process survived, which fails the check below.
        _exit(hooks.Passed() ? 4 : 3);  // 3: the run had fewer steps
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const bool interrupted = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
      interrupts += interrupted;
      EXPECT_TRUE(interrupted || (WIFEXITED(status) && WEXITSTATUS(status) == 3)) << label;
      for (const auto& [name, bytes] : Take(out))
        EXPECT_EQ(name.find("~lumo"), std::string::npos) << label << ": " << name << " left";
      EXPECT_EQ(test::ReadFile(out / "unrelated.txt"), "kept") << label;
    }
    // At least 6 of the 14 step positions must actually interrupt a run.
    EXPECT_GE(interrupts, 6) << "jobs " << jobs << ": the runs were too short to test";
  }
}

TEST(RunInOrder, CommitsInOrderAndDropsWhatFollowsAFailure) {
  for (int jobs : {1, 2, 4}) {
    for (int failAt : {-1, 0, 3, 9}) {
      Recorder r(failAt);
      Status s = RunInOrder(10, jobs, r);
      // With no failure all 10 are committed; otherwise exactly indices 0 to failAt.
      int end = failAt < 0 ? 10 : failAt + 1;
      std::vector<int> expected;
      for (int i = 0; i < end; ++i) expected.push_back(i);
      EXPECT_EQ(r.committed, expected) << jobs << " " << failAt;
      EXPECT_EQ(s.ok(), failAt < 0);
      // Dropped: the failing entry and every one claimed after it, all prepared, none committed.
      for (size_t k = 0; k < r.dropped.size(); ++k) {
        // Dropped indices are consecutive from failAt, and each was prepared.
        EXPECT_EQ(r.dropped[k], failAt + static_cast<int>(k));
        EXPECT_TRUE(r.prepared.count(r.dropped[k]));
      }
      // No more than SlotCount(jobs) entries are prepared beyond the last committed one.
      EXPECT_LE(static_cast<int>(r.prepared.size()), end + SlotCount(jobs));
    }
  }
}

}  // namespace
}  // namespace lumo
