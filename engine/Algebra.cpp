// The relational algebra of DBEngine: selection, projection, product, rename
// and union. None of them touches the catalogue or the log.
#include <climits>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/Condition.h"
#include "engine/DBEngine.h"
#include "engine/TupleSet.h"

namespace dbshell {
inline namespace v2 {

using dbshell::internal::tupleHashes;
using dbshell::internal::TupleSet;

namespace {

// Whether every column of `table` holds as many cells as its first.
bool evenColumns(const Relation& table) {
  const int count = table.tupleCount();
  for (const Attribute& column : table.columns()) {
    if (column.getSize() != count) {
      return false;
    }
  }
  return true;
}

// Whether tuple `index` of `table`, read as getTuple reads it (a column too
// short gives ""), equals `tuple`, which has a value for every column.
bool tupleEquals(const Relation& table, int index, const Tuple& tuple) {
  const std::vector<Attribute>& columns = table.columns();
  for (size_t j = 0; j < columns.size(); ++j) {
    const Attribute& column = columns[j];
    const bool present = index < column.getSize();
    if (present ? column.cellAt(index) != tuple[j] : !tuple[j].empty()) {
      return false;
    }
  }
  return true;
}

// The union's steps one by one, for tables whose columns differ in length:
// each tuple of `second` is compared with tuples 0 .. count-1 of the result
// as it grows, so a cell appended to a longer column can match a later tuple.
// Quadratic; the hashed path takes every table with even columns.
Relation unionByScan(const Relation& first, const Relation& second) {
  Relation result = first;
  const int secondCount = second.tupleCount();
  for (int i = 0; i < secondCount; ++i) {
    Tuple tuple = second.getTuple(i);
    bool present = false;
    const int count = result.tupleCount();
    for (int j = 0; j < count && !present; ++j) {
      present = tupleEquals(result, j, tuple);
    }
    if (!present) {
      result.insertTuple(std::move(tuple));
    }
  }
  return result;
}

}  // namespace

Relation DBEngine::selection(const std::string& columnName, const std::string& value,
                             const Relation& table) const {
  return internal::equalRows(columnName, value, table);
}

Relation DBEngine::projection(const std::vector<std::string>& names, const Relation& table) const {
  std::vector<Attribute> columns;
  for (const std::string& name : names) {
    for (const Attribute& column : table.columns()) {
      if (column.getName() == name) {
        columns.push_back(column);
      }
    }
  }
  return Relation(table.getTableName() + " Projection", std::move(columns));
}

Relation DBEngine::product(const std::string& name, const Relation& first,
                           const Relation& second) const {
  const int firstCount = first.tupleCount();
  const int secondCount = second.tupleCount();
  // The tuple count is an int, as every column's size.
  if (int64_t{firstCount} * secondCount > INT_MAX) {
    throw std::length_error("a product would hold more than INT_MAX tuples");
  }
  std::vector<Attribute> columns;
  columns.reserve(first.columns().size() + second.columns().size());
  // Each cell of a first-table column stands once for every tuple of the second.
  for (const Attribute& source : first.columns()) {
    Attribute column = source.withoutCells();
    column.reserve(firstCount * secondCount);
    for (int i = 0; i < firstCount; ++i) {
      column.addCopies(source.cellAt(i), secondCount);
    }
    columns.push_back(std::move(column));
  }
  // A second-table column repeats whole, once for every tuple of the first.
  for (const Attribute& source : second.columns()) {
    Attribute column = source.withoutCells();
    column.reserve(firstCount * secondCount);
    for (int i = 0; i < firstCount; ++i) {
      column.addCells(source, secondCount);
    }
    columns.push_back(std::move(column));
  }
  return Relation(name, std::move(columns));
}

void DBEngine::rename(Relation& table, const std::vector<std::string>& oldNames,
                      const std::vector<std::string>& newNames) const {
  if (oldNames.size() != newNames.size()) {
    std::cout << "FAILURE TO RENAME: number of attributes do not match.\n";
    return;
  }
  if (oldNames != table.getAttributeNames()) {
    std::cout << "FAILURE TO RENAME: the attributes to be renamed do not exist in the relation.\n";
    return;
  }
  for (size_t i = 0; i < newNames.size(); ++i) {
    table.renameAttributeAt(static_cast<int>(i), newNames[i]);
  }
}

Relation DBEngine::setUnion(const Relation& first, const Relation& second) const {
  if (first.getAttributeNames() != second.getAttributeNames()) {
    std::cout << "Failure to union: the relations are not union-compatible.\n"
                 "returning the first relation.\n";
    return first;
  }
  if (!evenColumns(first) || !evenColumns(second)) {
    return unionByScan(first, second);
  }
  const int firstCount = first.tupleCount();
  const int secondCount = second.tupleCount();
  TupleSet seen(first, second, static_cast<size_t>(firstCount) + secondCount);
  const std::vector<uint64_t> firstHashes = tupleHashes(first, firstCount);
  // Slots and the tuples they name are visited in random order: each is
  // asked for some inserts ahead, so that a large set's cache misses overlap.
  constexpr int kAhead = 16;
  const auto prefetch = [&seen](const std::vector<uint64_t>& hashes, int i) {
    const size_t count = hashes.size();
    const size_t at = static_cast<size_t>(i);
    if (at + kAhead < count) {
      seen.prefetchSlot(hashes[at + kAhead]);
    }
    if (at + kAhead / 2 < count) {
      seen.prefetchCandidate(hashes[at + kAhead / 2], false);
    }
    if (at + kAhead / 4 < count) {
      seen.prefetchCandidate(hashes[at + kAhead / 4], true);
    }
  };
  for (int i = 0; i < firstCount; ++i) {
    prefetch(firstHashes, i);
    seen.insert(static_cast<uint32_t>(i), firstHashes[static_cast<size_t>(i)]);
  }
  const std::vector<uint64_t> secondHashes = tupleHashes(second, secondCount);
  std::vector<int> added;
  for (int i = 0; i < secondCount; ++i) {
    prefetch(secondHashes, i);
    const uint32_t id = static_cast<uint32_t>(firstCount) + static_cast<uint32_t>(i);
    if (seen.insert(id, secondHashes[static_cast<size_t>(i)])) {
      added.push_back(i);
    }
  }

  std::vector<Attribute> columns;
  columns.reserve(first.columns().size());
  for (size_t j = 0; j < first.columns().size(); ++j) {
    const Attribute& source = first.columns()[j];
    const Attribute& extra = second.columns()[j];
    Attribute column = source.withoutCells();
    column.addCells(source, source.getSize());
    column.addCellsAt(extra, added);
    columns.push_back(std::move(column));
  }
  return Relation(first.getTableName(), std::move(columns));
}

}  // namespace v2
}  // namespace dbshell
