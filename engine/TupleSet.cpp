#include "engine/TupleSet.h"

#include <functional>
#include <string_view>

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace {

// Folds the hash of one cell into the hash of the cells before it, so that
// the same cells in another order hash differently.
uint64_t combineHash(uint64_t seed, uint64_t cell) {
  return seed ^ (cell + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Spreads every bit of `hash` over the whole word (the splitmix64 finalizer),
// since the set below takes slots from the low bits and tags from the high.
uint64_t finishHash(uint64_t hash) {
  hash ^= hash >> 30;
  hash *= 0xbf58476d1ce4e5b9ULL;
  hash ^= hash >> 27;
  hash *= 0x94d049bb133111ebULL;
  return hash ^ (hash >> 31);
}

}  // namespace

std::vector<uint64_t> tupleHashes(const Relation& table, int count) {
  std::vector<uint64_t> hashes(static_cast<size_t>(count), 0);
  const std::hash<std::string_view> cellHash;
  for (const Attribute& column : table.columns()) {
    column.cells().forEach([&](size_t i, std::string_view cell) {
      if (i < hashes.size()) {
        hashes[i] = combineHash(hashes[i], cellHash(cell));
      }
    });
  }
  for (uint64_t& hash : hashes) {
    hash = finishHash(hash);
  }
  return hashes;
}

TupleSet::TupleSet(const Relation& first, const Relation& second, size_t capacity)
    : firstCount_(static_cast<uint32_t>(first.tupleCount())) {
  for (const Attribute& column : first.columns()) {
    first_.push_back(column.cells());
  }
  for (const Attribute& column : second.columns()) {
    second_.push_back(column.cells());
  }
  size_t slots = 16;
  while (slots < 2 * capacity) {
    slots *= 2;
  }
  slots_.assign(slots, 0);
  mask_ = slots - 1;
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
