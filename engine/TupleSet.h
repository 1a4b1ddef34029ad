#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "../storage/Prefetch.h"
#include "../storage/Relation.h"
#include "../storage/SameBytes.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

// Returns the hash of each of the first `count` tuples of `table`, reading
// the table column by column. Equal tuples hash equally; the same cells in
// another order hash differently.
// REQUIRES: every column of `table` holds at least `count` cells.
std::vector<uint64_t> tupleHashes(const Relation& table, int count);

// A set of distinct tuples of two tables with the same column count, named
// by id: ids below the first table's tuple count are its tuples, the others
// tuples of the second table offset by that count. Tuples are read in place,
// so both tables must outlive the set and stay unchanged.
// Open addressing with linear probing; a slot holds the upper half of the
// tuple's hash and its id + 1, 0 when free. Kept at most half full.
// REQUIRES: the columns of each table are equally long, and at most
// `capacity` tuples are inserted.
class TupleSet {
 public:
  TupleSet(const Relation& first, const Relation& second, size_t capacity);

  // Asks for the slot where the search for `hash` begins, ahead of insert.
  void prefetchSlot(uint64_t hash) const { prefetch(&slots_[hash & mask_]); }

  // Asks for the cells of the tuple that the slot of `hash` names, if its
  // tag matches: the tuple insert will compare with. With `characters`, for
  // what the cells point to (ask without it first, some inserts earlier).
  void prefetchCandidate(uint64_t hash, bool characters) const {
    const uint64_t entry = slots_[hash & mask_];
    if (entry == 0 || (entry >> 32) != (hash >> 32)) {
      return;
    }
    const uint32_t id = static_cast<uint32_t>(entry) - 1;
    for (size_t j = 0; j < first_.size(); ++j) {
      if (characters) {
        prefetchText(cell(id, j));
      } else {
        prefetchEnd(id, j);
      }
    }
  }

  // Adds tuple `id`, whose hash is `hash`, unless an equal tuple is in the
  // set; returns whether it was added.
  bool insert(uint32_t id, uint64_t hash) {
    const uint64_t tag = hash >> 32;
    for (size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const uint64_t entry = slots_[slot];
      if (entry == 0) {
        slots_[slot] = (tag << 32) | (uint64_t{id} + 1);
        return true;
      }
      if ((entry >> 32) == tag && equal(static_cast<uint32_t>(entry) - 1, id)) {
        return false;
      }
    }
  }

 private:
  bool equal(uint32_t a, uint32_t b) const {
    for (size_t j = 0; j < first_.size(); ++j) {
      if (!sameBytes(cell(a, j), cell(b, j))) {
        return false;
      }
    }
    return true;
  }
  // Ids are below the two tables' tuple counts, so every index is in range.
  std::string_view cell(uint32_t id, size_t column) const {
    if (id < firstCount_) {
      return first_[column][id];
    }
    return second_[column][id - firstCount_];
  }
  // Asks for where the cell's bytes are recorded, ahead of reading them.
  void prefetchEnd(uint32_t id, size_t column) const {
    if (id < firstCount_) {
      first_[column].prefetch(id);
    } else {
      second_[column].prefetch(id - firstCount_);
    }
  }

  // The cells of each table, column by column.
  std::vector<CellRange> first_;
  std::vector<CellRange> second_;
  uint32_t firstCount_;
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
