#include "engine/TupleSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using dbshell::internal::tupleHashes;
using dbshell::internal::TupleSet;

namespace {

using Rows = std::vector<Tuple>;

// A table with VARCHAR(10) columns a, b filled with `rows`.
Relation table(const Rows& rows) {
  Relation relation("t",
                    {Attribute("a", "VARCHAR", false, 10), Attribute("b", "VARCHAR", false, 10)});
  for (const Tuple& row : rows) {
    relation.insertTuple(row);
  }
  return relation;
}

TEST(TupleSetTest, HashesFollowTheCellsAndTheirOrder) {
  const Relation rows =
      table({{"x", "y"}, {"x", "y"}, {"y", "x"}, {"xy", ""}, {"", "xy"}, {"x", "z"}});
  const std::vector<uint64_t> hashes = tupleHashes(rows, rows.tupleCount());
  ASSERT_EQ(hashes.size(), 6U);
  EXPECT_EQ(hashes[0], hashes[1]);
  for (size_t i = 1; i < hashes.size(); ++i) {
    for (size_t j = i + 1; j < hashes.size(); ++j) {
      SCOPED_TRACE(testing::Message() << "tuples " << i << " and " << j);
      EXPECT_NE(hashes[i], hashes[j]);
    }
  }
  // Only the first `count` tuples are hashed.
  EXPECT_EQ(tupleHashes(rows, 2), (std::vector<uint64_t>{hashes[0], hashes[1]}));
  EXPECT_TRUE(tupleHashes(rows, 0).empty());
}

// Inserts every tuple of both tables, the first's then the second's, and
// returns the ids that were added.
std::vector<uint32_t> addedIds(const Relation& first, const Relation& second,
                               const std::vector<uint64_t>& hashes) {
  TupleSet set(first, second, hashes.size());
  std::vector<uint32_t> added;
  for (uint32_t id = 0; id < hashes.size(); ++id) {
    set.prefetchSlot(hashes[id]);
    set.prefetchCandidate(hashes[id], false);
    set.prefetchCandidate(hashes[id], true);
    if (set.insert(id, hashes[id])) {
      added.push_back(id);
    }
  }
  return added;
}

// The hashes of both tables' tuples in id order, as the union computes them.
std::vector<uint64_t> realHashes(const Relation& first, const Relation& second) {
  std::vector<uint64_t> hashes = tupleHashes(first, first.tupleCount());
  const std::vector<uint64_t> more = tupleHashes(second, second.tupleCount());
  hashes.insert(hashes.end(), more.begin(), more.end());
  return hashes;
}

TEST(TupleSetTest, KeepsTheFirstOfEqualTuplesFromEitherTable) {
  struct Case {
    const char* name;
    Rows first;
    Rows second;
    std::vector<uint32_t> added;
  };
  const Case cases[] = {
      {"both empty", {}, {}, {}},
      {"first only", {{"a", "b"}, {"c", "d"}}, {}, {0, 1}},
      {"second only, with a repeat", {}, {{"a", "b"}, {"a", "b"}, {"b", "a"}}, {0, 2}},
      {"repeat inside the first", {{"a", "b"}, {"a", "b"}}, {{"c", "d"}}, {0, 2}},
      {"second repeats the first",
       {{"a", "b"}, {"c", "d"}},
       {{"c", "d"}, {"e", "f"}, {"a", "b"}},
       {0, 1, 3}},
      {"one cell differs", {{"a", "b"}}, {{"a", "c"}, {"b", "b"}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Relation first = table(c.first);
    const Relation second = table(c.second);
    EXPECT_EQ(addedIds(first, second, realHashes(first, second)), c.added);
  }
}

TEST(TupleSetTest, ComparesCellsWhenHashesCollide) {
  // Every tuple gets the same hash, so tags match and the probe runs over
  // every slot taken before: only a comparison of cells tells them apart.
  const Relation first = table({{"a", "b"}, {"c", "d"}});
  const Relation second = table({{"e", "f"}, {"c", "d"}, {"a", "b"}, {"a", "x"}});
  const std::vector<uint64_t> same(6, 0xfedcba9876543210ULL);
  EXPECT_EQ(addedIds(first, second, same), (std::vector<uint32_t>{0, 1, 2, 5}));
}

TEST(TupleSetTest, EveryColumnCountsWhenHashesCollide) {
  // Tuples that differ in one column only, the first or the last, under one
  // hash: each differs from every tuple before it.
  const Relation first = table({{"a", "b"}});
  const Relation second = table({{"z", "b"}, {"a", "y"}, {"z", "y"}, {"a", "b"}, {"z", "b"}});
  const std::vector<uint64_t> same(6, 0x0123456789abcdefULL);
  EXPECT_EQ(addedIds(first, second, same), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(TupleSetTest, ProbesPastASlotWithAnotherTag) {
  // Three hashes start at the same slot; the second and third share a tag
  // and a tuple, so the third is found one slot past the first's.
  const Relation first = table({{"a", "b"}});
  const Relation second = table({{"c", "d"}, {"c", "d"}, {"a", "b"}});
  const std::vector<uint64_t> hashes = {0x0000000100000007ULL, 0x0000000200000007ULL,
                                        0x0000000200000007ULL, 0x0000000100000007ULL};
  EXPECT_EQ(addedIds(first, second, hashes), (std::vector<uint32_t>{0, 1}));
}

TEST(TupleSetTest, ProbingWrapsFromTheLastSlot) {
  // The smallest set has 16 slots; hashes that start at the last slot must
  // continue at slot 0 and find the tuples stored there.
  Rows rows;
  for (int i = 0; i < 8; ++i) {
    rows.push_back({"k" + std::to_string(i), "v"});
  }
  const Relation first = table(rows);
  const Relation second = table(rows);
  std::vector<uint64_t> hashes;
  for (size_t i = 0; i < 16; ++i) {
    hashes.push_back((uint64_t{i % 8} << 32) | 15U);
  }
  std::vector<uint32_t> firstIds;
  for (uint32_t id = 0; id < 8; ++id) {
    firstIds.push_back(id);
  }
  EXPECT_EQ(addedIds(first, second, hashes), firstIds);
}

}  // namespace
