// The relational-algebra operations over tables of 10 thousand to 1 million
// tuples: selection, product and union should grow linearly (product in its
// output); projection and rename, which copy no cell, not at all.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "tests/support/Tables.h"

namespace {

// glibc hands a freed block back to the kernel when it is above a threshold
// that moves with earlier frees, so without this the figures would depend on
// which benchmarks ran before, and every large iteration would pay for
// faulting fresh pages in. The process keeps its heap, as a long-running
// shell does; 32 MiB is the largest mmap threshold glibc accepts.
const bool kHeapKept = [] {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
}

// The same sizes in nanoseconds, for the operations that take well under a
// microsecond at every size and would show as 0.000 ms.
void sizesInNanoseconds(benchmark::internal::Benchmark* benchmark) {
  sizes(benchmark);
  benchmark->Unit(benchmark::kNanosecond);
}

void BM_Selection(benchmark::State& state) {
  const Relation table =
      randomLargeTable("t", {"a", "b", "c"}, static_cast<int>(state.range(0)), 1);
  DBEngine engine;
  for (auto _ : state) {
    Relation result = engine.selection("a", "k3", table);
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Selection)->Apply(sizes);

void BM_Projection(benchmark::State& state) {
  const Relation table =
      randomLargeTable("t", {"a", "b", "c"}, static_cast<int>(state.range(0)), 2);
  DBEngine engine;
  for (auto _ : state) {
    Relation result = engine.projection({"c", "a"}, table);
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Projection)->Apply(sizesInNanoseconds);

// Two tables of the square root of the argument each: the output has about
// as many tuples as the argument, and N is the output's tuple count.
void BM_Product(benchmark::State& state) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
  const Relation first = randomLargeTable("f", {"a", "b", "c"}, side, 3);
  Relation second = randomLargeTable("s", {"a", "b", "c"}, side, 4);
  DBEngine engine;
  engine.rename(second, {"a", "b", "c"}, {"d", "e", "f"});
  for (auto _ : state) {
    Relation result = engine.product("p", first, second);
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(int64_t{side} * side);
}
BENCHMARK(BM_Product)->Apply(sizes);

// Renames the three columns and back, alternately: independent of the tuples.
void BM_Rename(benchmark::State& state) {
  Relation table = randomLargeTable("t", {"a", "b", "c"}, static_cast<int>(state.range(0)), 5);
  DBEngine engine;
  const std::vector<std::string> names[] = {{"a", "b", "c"}, {"x", "y", "z"}};
  int from = 0;
  for (auto _ : state) {
    engine.rename(table, names[from], names[1 - from]);
    from = 1 - from;
    benchmark::ClobberMemory();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Rename)->Apply(sizesInNanoseconds);

// Two tables of N tuples; half the second's tuples are copies of the first's.
void BM_Union(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Relation first = randomLargeTable("f", {"a", "b", "c"}, count, 6);
  const Relation second = randomLargeTable("s", {"a", "b", "c"}, count, 7, &first, 0.5);
  DBEngine engine;
  for (auto _ : state) {
    Relation result = engine.setUnion(first, second);
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_Union)->Apply(sizes);

}  // namespace
