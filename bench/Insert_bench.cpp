// INSERT through the whole statement path (tokenizer, dispatcher, handler,
// catalogue): a script of N inserts should take time linear in N, and one
// insert time independent of the table's size.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "language/Parserv4.h"
#include "tests/support/Output.h"

namespace {

constexpr const char* kCreate =
    "CREATE TABLE t ( id INTEGER , name VARCHAR(20) ) PRIMARY KEY ( id ) ;";

std::string insertLine(int i) {
  return "INSERT INTO t VALUES FROM ( " + std::to_string(i) + " , \"name" + std::to_string(i) +
         "\" ) ;";
}

// parse() of N INSERT lines into a freshly created table.
void BM_InsertRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    lines.push_back(insertLine(i));
  }
  // The echo lines and listings cost no terminal or file I/O.
  SilencedStdout silenced;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<DBEngine>();
    parse(kCreate, *engine);
    state.ResumeTiming();
    for (const std::string& line : lines) {
      parse(line, *engine);
    }
    state.PauseTiming();
    if (engine->findTable("t")->tupleCount() != rows) {
      state.SkipWithError("rows were lost");
    }
    engine.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(rows);
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_InsertRows)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// parse() of 200000 INSERT lines spread in turn over N tables: each line
// looks its table up by name, which should cost the same for any N.
void BM_InsertAmongTables(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  constexpr int kRows = 200000;
  std::vector<std::string> lines;
  lines.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    std::string line = "INSERT INTO t";
    line.append(std::to_string(i % tables)).append(" VALUES FROM ( ").append(n);
    line.append(" , \"name").append(n).append("\" ) ;");
    lines.push_back(line);
  }
  SilencedStdout silenced;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<DBEngine>();
    for (int t = 0; t < tables; ++t) {
      std::string create = "CREATE TABLE t";
      create.append(std::to_string(t)).append(" ( id INTEGER , name VARCHAR(20) ) ;");
      parse(create, *engine);
    }
    state.ResumeTiming();
    for (const std::string& line : lines) {
      parse(line, *engine);
    }
    state.PauseTiming();
    if (engine->findTable("t0")->tupleCount() != (kRows + tables - 1) / tables) {
      state.SkipWithError("rows were lost");
    }
    engine.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertAmongTables)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

// parse() of one INSERT line into a table that already holds N rows.
void BM_InsertOneRowIntoTableOfSize(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  DBEngine engine;
  SilencedStdout silenced;
  parse(kCreate, engine);
  for (int i = 0; i < rows; ++i) {
    engine.insertValues("t", {std::to_string(i), "name" + std::to_string(i)});
  }
  const std::string line = insertLine(rows);
  for (auto _ : state) {
    parse(line, engine);
  }
  state.SetComplexityN(rows);
}
BENCHMARK(BM_InsertOneRowIntoTableOfSize)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Complexity();

}  // namespace
