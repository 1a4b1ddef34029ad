// SAVE of a log of N INSERT lines, as the N-INSERT script leaves it, into a
// file that already holds an earlier save: the time goes on writing the
// lines out and on the syncs that make the file whole on the disk. The file
// is written in a fresh folder of the temporary folder ($TMPDIR or /tmp),
// so the disk under it is the one measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/DBEngine.h"
#include "language/Parserv4.h"

namespace {

std::string insertLine(int i) {
  const std::string n = std::to_string(i);
  std::string line = "INSERT INTO t VALUES FROM ( \"a";
  line.append(n).append("\" , \"b").append(n).append("\" , \"c").append(n).append("\" ) ;");
  return line;
}

constexpr const char* kCreate =
    "CREATE TABLE t ( a VARCHAR(20) , b VARCHAR(20) , c VARCHAR(20) ) PRIMARY KEY ( a ) ;";

// Saves the engine's log again and again into a fresh folder.
void saveRepeatedly(benchmark::State& state, DBEngine& engine, int lines) {
  std::string folder = (std::filesystem::temp_directory_path() / "Save_bench.XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string name = folder + "/save";
  engine.save(name);
  for (auto _ : state) {
    engine.save(name);
  }
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(name + ".txt"));
  std::filesystem::remove_all(folder);
  state.SetComplexityN(lines);
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The lines stored as text, as a library caller's storeCommands leaves them.
void BM_SaveLog(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  auto engine = std::make_unique<DBEngine>();
  engine->storeCommands(kCreate);
  for (int i = 1; i <= lines; ++i) {
    engine->storeCommands(insertLine(i));
  }
  engine->storeCommands("SAVE save ;");
  saveRepeatedly(state, *engine, lines);
}

// The same lines run by the shell's parser, which logs each INSERT by
// reference to the cells of its row: SAVE rebuilds the lines from them.
void BM_SaveParsedLog(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  auto engine = std::make_unique<DBEngine>();
  LineParser parser;
  std::stringbuf discarded;
  std::streambuf* const out = std::cout.rdbuf(&discarded);
  parser.parse(kCreate, *engine);
  for (int i = 1; i <= lines; ++i) {
    parser.parse(insertLine(i), *engine);
    if (i % 4096 == 0) {
      discarded.str("");
    }
  }
  std::cout.rdbuf(out);
  engine->storeCommands("SAVE save ;");
  saveRepeatedly(state, *engine, lines);
}
BENCHMARK(BM_SaveLog)
    ->RangeMultiplier(16)
    ->Range(1 << 10, 1 << 18)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_SaveParsedLog)
    ->RangeMultiplier(16)
    ->Range(1 << 10, 1 << 18)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
