#pragma once

#include <string_view>

namespace dbshell {
inline namespace v2 {
namespace internal {

// Asks the processor to start loading the cache line that holds `address`,
// ahead of a read that would otherwise miss; it changes no result. The
// union's hashed path issues these some tuples ahead, so that the misses of a
// large set overlap: BM_Union in bench/Algebra_bench.cpp measures the gain.
inline void prefetch(const void* address) {
  __builtin_prefetch(address);
  // The compiler takes a prefetch for a step without effect: a function that
  // only reads and prefetches, as CellArena::prefetchText, would have its
  // calls dropped whole. An empty step it must keep, given the address,
  // keeps them.
  asm volatile("" : : "r"(address));
}

// Asks for the first and the last byte of `text`: a short text may cross a
// cache line.
inline void prefetchText(std::string_view text) {
  prefetch(text.data());
  prefetch(text.empty() ? text.data() : text.data() + text.size() - 1);
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
