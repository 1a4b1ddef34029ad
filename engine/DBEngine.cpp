#include "engine/DBEngine.h"

#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <utility>

#include "engine/Condition.h"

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

// Returns the hash of each of the first `count` tuples of `table`, reading
// the table column by column.
std::vector<uint64_t> tupleHashes(const Relation& table, int count) {
  std::vector<uint64_t> hashes(static_cast<size_t>(count), 0);
  const std::hash<std::string_view> cellHash;
  for (const Attribute& column : table.columns()) {
    column.cells().forEach([&](size_t i, std::string_view cell) {
      if (i < hashes.size()) {
        hashes[i] = combineHash(hashes[i], cellHash(cell));
      }
    });
    // A column shorter than the first reads as "" past its end.
    for (size_t i = column.cells().size(); i < hashes.size(); ++i) {
      hashes[i] = combineHash(hashes[i], cellHash(std::string_view()));
    }
  }
  for (uint64_t& hash : hashes) {
    hash = finishHash(hash);
  }
  return hashes;
}

// A set of distinct tuples of two tables with the same column count, named
// by id: ids below the first table's tuple count are its tuples, the others
// tuples of the second table offset by that count. Tuples are read in place.
// Open addressing with linear probing; a slot holds the upper half of the
// tuple's hash and its id + 1, 0 when free. Kept at most half full.
class TupleSet {
 public:
  TupleSet(const Relation& first, const Relation& second, size_t capacity)
      : first_(first.columns()),
        second_(second.columns()),
        firstCount_(static_cast<uint32_t>(first.tupleCount())) {
    size_t slots = 16;
    while (slots < 2 * capacity) {
      slots *= 2;
    }
    slots_.assign(slots, 0);
    mask_ = slots - 1;
  }

  // Asks for the slot where the search for `hash` begins, ahead of insert.
  void prefetchSlot(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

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
        __builtin_prefetch(cell(id, j).data());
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
      if (cell(a, j) != cell(b, j)) {
        return false;
      }
    }
    return true;
  }
  std::string_view cell(uint32_t id, size_t column) const {
    if (id < firstCount_) {
      return first_[column].cellAt(static_cast<int>(id));
    }
    return second_[column].cellAt(static_cast<int>(id - firstCount_));
  }
  void prefetchEnd(uint32_t id, size_t column) const {
    if (id < firstCount_) {
      first_[column].prefetchCell(static_cast<int>(id));
    } else {
      second_[column].prefetchCell(static_cast<int>(id - firstCount_));
    }
  }

  const std::vector<Attribute>& first_;
  const std::vector<Attribute>& second_;
  uint32_t firstCount_;
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
};

}  // namespace

void DBEngine::createTable(std::string name) { addTable(Relation(std::move(name))); }

void DBEngine::createTable(std::string name, std::vector<Attribute> columns) {
  addTable(Relation(std::move(name), std::move(columns)));
}

void DBEngine::createTable(Relation table) { addTable(std::move(table)); }

void DBEngine::addTable(Relation table) {
  positions_[table.getTableName()].push_back(static_cast<int>(relations_.size()));
  relations_.push_back(std::move(table));
}

void DBEngine::insertValues(const std::string& tableName, Tuple tuple) {
  auto found = positions_.find(tableName);
  if (found == positions_.end()) {
    return;
  }
  // Every table of the name but the last gets a copy; the last takes the tuple.
  const std::vector<int>& positions = found->second;
  for (size_t i = 0; i + 1 < positions.size(); ++i) {
    relations_[static_cast<size_t>(positions[i])].insertTuple(tuple);
  }
  relations_[static_cast<size_t>(positions.back())].insertTuple(std::move(tuple));
}

void DBEngine::storeCommands(const std::string& line) { commands_.append(line); }

void DBEngine::save() { writeLog("savefile.txt"); }

void DBEngine::save(const std::string& name) { writeLog(name + ".txt"); }

void DBEngine::writeLog(const std::string& fileName) const {
  if (commands_.writeFile(fileName)) {
    return;
  }
  std::cout << "Failure to save: could not write the file " << fileName << ".\n" << std::flush;
}

const Relation* DBEngine::findTable(const std::string& name) const {
  auto found = positions_.find(name);
  if (found == positions_.end()) {
    return nullptr;
  }
  return &relations_[static_cast<size_t>(found->second.front())];
}

Relation& DBEngine::getTableFromName(const std::string& name) {
  auto found = positions_.find(name);
  if (found == positions_.end()) {
    std::cout << "No Relation with this name.\n";
    endRun(1);
  }
  return relations_[static_cast<size_t>(found->second.front())];
}

void DBEngine::endRun(int status) {
  std::cout.flush();
  if (exitHandler_) {
    exitHandler_(status);
  }
  std::exit(status);
}

void DBEngine::setExitHandler(std::function<void(int)> handler) {
  exitHandler_ = std::move(handler);
}

Relation DBEngine::selection(const std::string& columnName, const std::string& value,
                             const Relation& table) const {
  return equality(columnName, value, table);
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
  const int64_t cells = int64_t{firstCount} * secondCount;
  assert(cells <= INT_MAX);
  std::vector<Attribute> columns;
  columns.reserve(first.columns().size() + second.columns().size());
  // Each cell of a first-table column stands once for every tuple of the second.
  for (const Attribute& source : first.columns()) {
    Attribute column = source.withoutCells();
    column.reserve(static_cast<int>(cells));
    for (int i = 0; i < firstCount; ++i) {
      column.addCopies(source.cellAt(i), secondCount);
    }
    columns.push_back(std::move(column));
  }
  // A second-table column repeats whole, once for every tuple of the first.
  for (const Attribute& source : second.columns()) {
    Attribute column = source.withoutCells();
    column.reserve(static_cast<int>(cells));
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
    column.reserve(source.getSize() + static_cast<int>(added.size()));
    column.addCells(source, source.getSize());
    column.addCellsAt(extra, added);
    columns.push_back(std::move(column));
  }
  return Relation(first.getTableName(), std::move(columns));
}
