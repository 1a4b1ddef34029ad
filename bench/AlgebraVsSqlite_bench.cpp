// The relational-algebra operations against SQLite on the same data: an
// in-memory database reached through its C API, each result row's columns
// read out into std::string and kept, column by column, as the engine keeps
// its result. Selection, projection and union run over two tables of a
// million tuples, the product over two tables of a thousand.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "tests/support/Tables.h"

namespace {

// The process keeps its heap, as Algebra_bench does: glibc would otherwise
// hand large freed blocks back to the kernel, and each iteration would pay
// for faulting fresh pages in, by an amount that depends on the earlier frees.
const bool kHeapKept = [] {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

constexpr int kLarge = 1000000;
constexpr int kSmall = 1000;

void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    std::cerr << "sqlite: " << sqlite3_errmsg(db) << '\n';
    std::abort();
  }
}

// The tables of the comparison, built once, both in the engine's form and in
// an in-memory SQLite database with TEXT columns.
struct Data {
  Relation t1 = randomLargeTable("t1", {"a", "b", "c"}, kLarge, 1);
  Relation t2 = randomLargeTable("t2", {"a", "b", "c"}, kLarge, 2, &t1, 0.5);
  Relation s1 = randomLargeTable("s1", {"a", "b", "c"}, kSmall, 3);
  Relation s2 = randomLargeTable("s2", {"d", "e", "f"}, kSmall, 4);
  sqlite3* db = nullptr;

  Data() {
    check(sqlite3_open(":memory:", &db), db);
    for (const Relation* table : {&t1, &t2, &s1, &s2}) {
      load(*table);
    }
  }
  ~Data() { sqlite3_close(db); }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  void load(const Relation& table) {
    const std::vector<std::string> names = table.getAttributeNames();
    const std::string create = "CREATE TABLE " + table.getTableName() + " (" + names[0] +
                               " TEXT, " + names[1] + " TEXT, " + names[2] + " TEXT)";
    check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    const std::string insert = "INSERT INTO " + table.getTableName() + " VALUES (?, ?, ?)";
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr), db);
    for (int i = 0; i < table.tupleCount(); ++i) {
      for (int j = 0; j < 3; ++j) {
        const std::string_view cell = table.columns()[static_cast<size_t>(j)].cellAt(i);
        sqlite3_bind_text(statement, j + 1, cell.data(), static_cast<int>(cell.size()),
                          SQLITE_STATIC);
      }
      check(sqlite3_step(statement), db);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  }
};

Data& data() {
  static Data shared;
  return shared;
}

// Runs `sql` (with `parameter` bound to ?1 when not empty) and reads every
// column of every row out into a std::string kept in a per-column list.
std::vector<std::vector<std::string>> run(sqlite3* db, sqlite3_stmt* statement,
                                          const std::string& parameter) {
  sqlite3_reset(statement);
  if (!parameter.empty()) {
    sqlite3_bind_text(statement, 1, parameter.data(), static_cast<int>(parameter.size()),
                      SQLITE_STATIC);
  }
  std::vector<std::vector<std::string>> columns(
      static_cast<size_t>(sqlite3_column_count(statement)));
  int code = SQLITE_OK;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    for (size_t i = 0; i < columns.size(); ++i) {
      const int column = static_cast<int>(i);
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      columns[i].emplace_back(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    }
  }
  check(code, db);
  return columns;
}

void sqliteQuery(benchmark::State& state, const char* sql, const std::string& parameter = "") {
  sqlite3* db = data().db;
  sqlite3_stmt* statement = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
  size_t rows = 0;
  for (auto _ : state) {
    auto columns = run(db, statement, parameter);
    rows = columns.front().size();
    benchmark::DoNotOptimize(columns);
  }
  sqlite3_finalize(statement);
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_SelectionEngine(benchmark::State& state) {
  DBEngine engine;
  const Relation& table = data().t1;
  int rows = 0;
  for (auto _ : state) {
    Relation result = engine.selection("a", "k3", table);
    rows = result.tupleCount();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_SelectionEngine)->Unit(benchmark::kMillisecond);

void BM_SelectionSqlite(benchmark::State& state) {
  sqliteQuery(state, "SELECT * FROM t1 WHERE a = ?", "k3");
}
BENCHMARK(BM_SelectionSqlite)->Unit(benchmark::kMillisecond);

void BM_ProjectionEngine(benchmark::State& state) {
  DBEngine engine;
  const Relation& table = data().t1;
  int rows = 0;
  for (auto _ : state) {
    Relation result = engine.projection({"c", "a"}, table);
    rows = result.tupleCount();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = rows;
}
// A projection copies no cell: nanoseconds, where milliseconds show 0.000.
BENCHMARK(BM_ProjectionEngine)->Unit(benchmark::kNanosecond);

void BM_ProjectionSqlite(benchmark::State& state) { sqliteQuery(state, "SELECT c, a FROM t1"); }
BENCHMARK(BM_ProjectionSqlite)->Unit(benchmark::kMillisecond);

void BM_UnionEngine(benchmark::State& state) {
  DBEngine engine;
  const Data& tables = data();
  int rows = 0;
  for (auto _ : state) {
    Relation result = engine.setUnion(tables.t1, tables.t2);
    rows = result.tupleCount();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_UnionEngine)->Unit(benchmark::kMillisecond);

void BM_UnionSqlite(benchmark::State& state) {
  sqliteQuery(state, "SELECT * FROM t1 UNION SELECT * FROM t2");
}
BENCHMARK(BM_UnionSqlite)->Unit(benchmark::kMillisecond);

void BM_ProductEngine(benchmark::State& state) {
  DBEngine engine;
  const Data& tables = data();
  int rows = 0;
  for (auto _ : state) {
    Relation result = engine.product("p", tables.s1, tables.s2);
    rows = result.tupleCount();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ProductEngine)->Unit(benchmark::kMillisecond);

void BM_ProductSqlite(benchmark::State& state) {
  sqliteQuery(state, "SELECT * FROM s1 CROSS JOIN s2");
}
BENCHMARK(BM_ProductSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
