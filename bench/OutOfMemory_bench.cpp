// INSERTs that the shell's session refuses for lack of memory, against
// INSERTs it runs: the table is filled under an address-space limit (as
// `ulimit -v` sets it) until INSERTs are refused again and again; then the
// INSERTs timed are refused (the counter "refused" gives the share). The
// limit is the process's virtual size at the start plus the argument's MiB:
// each size finds the table at another step of its blocks, so that a refusal
// fails at the first block it asks for, or after blocks it was given. A
// refusal should cost about what a run INSERT does, with no block mapped,
// written and unmapped each time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <memory>
#include <string>

#include "engine/DBEngine.h"
#include "shell/Session.h"
#include "tests/support/Output.h"
#include "tests/support/Process.h"

namespace {

constexpr const char* kCreate =
    "CREATE TABLE t ( a VARCHAR(20) , b VARCHAR(20) , c VARCHAR(20) ) ;";
// As many distinct lines as the timed loop goes round; made before the
// limit is set.
constexpr size_t kLines = 4096;

std::string insertLine(int i) {
  const std::string n = std::to_string(i);
  return "INSERT INTO t VALUES FROM ( \"v" + n + "\" , \"w" + std::to_string(i % 977) + "\" , \"x" +
         std::to_string(i % 13) + "\" ) ;";
}

std::array<std::string, kLines> insertLines() {
  std::array<std::string, kLines> lines;
  for (size_t i = 0; i < kLines; ++i) {
    lines[i] = insertLine(static_cast<int>(i));
  }
  return lines;
}

// Sets the soft address-space limit for its lifetime, then puts the one
// before back.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(rlim_t bytes) {
    getrlimit(RLIMIT_AS, &before_);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_AS, &limited) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit before_{};
  bool set_ = false;
};

// A session over the sample database and the table t, its listings dropped.
struct Shell {
  Shell() : session(engine, /*atTerminal=*/false, nullptr) {}
  DBEngine engine;
  Session session;
};

// A started session with the table the INSERTs go into; none, the benchmark
// skipped, when it could not start.
std::unique_ptr<Shell> startedShell(benchmark::State& state) {
  auto shell = std::make_unique<Shell>();
  if (!shell->session.start() || shell->session.run(kCreate) != LineOutcome::kRan) {
    state.SkipWithError("the session did not start");
    return nullptr;
  }
  return shell;
}

void BM_RefusedInsert(benchmark::State& state) {
  const auto lines = insertLines();
  SilencedStdout silenced;
  auto shell = startedShell(state);
  if (shell == nullptr) {
    return;
  }
  const size_t limitKiB = virtualKiB() + static_cast<size_t>(state.range(0)) * 1024;
  {
    const AddressSpaceLimit limit(static_cast<rlim_t>(limitKiB) * 1024);
    if (!limit.set()) {
      state.SkipWithError("no address-space limit can be set");
      return;
    }
    // Filled until memory has run out for good: kSteady refusals in a row,
    // the reserve given back and the room it left taken. A limit this size
    // is reached long before the bound.
    constexpr int kMostLines = 100000000;
    constexpr int kSteady = 10000;
    int rows = 0;
    int inRow = 0;
    for (int line = 0; line < kMostLines && inRow < kSteady; ++line) {
      if (shell->session.run(lines[line % kLines]) == LineOutcome::kOutOfMemory) {
        ++inRow;
      } else {
        ++rows;
        inRow = 0;
      }
    }
    if (inRow < kSteady) {
      state.SkipWithError("memory did not run out");
      return;
    }
    int64_t refused = 0;
    size_t next = 0;
    for (auto _ : state) {
      refused += shell->session.run(lines[next]) == LineOutcome::kOutOfMemory ? 1 : 0;
      next = (next + 1) % kLines;
    }
    state.counters["rows"] = rows;
    state.counters["refused"] =
        benchmark::Counter(static_cast<double>(refused) / static_cast<double>(state.iterations()));
  }
  // The teardown, untimed, once the limit is lifted.
  shell.reset();
}
BENCHMARK(BM_RefusedInsert)->Arg(8)->Arg(12)->Arg(16)->Arg(24)->Arg(32);

// The same INSERTs run, into a table of a million rows, without a limit.
void BM_AcceptedInsert(benchmark::State& state) {
  const auto lines = insertLines();
  SilencedStdout silenced;
  auto shell = startedShell(state);
  if (shell == nullptr) {
    return;
  }
  constexpr int kRows = 1 << 20;
  for (int i = 0; i < kRows; ++i) {
    shell->session.run(lines[i % kLines]);
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shell->session.run(lines[next]));
    next = (next + 1) % kLines;
  }
}
BENCHMARK(BM_AcceptedInsert);

}  // namespace
