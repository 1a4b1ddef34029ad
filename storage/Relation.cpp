/*
 * Stores a table as a vector of columns and changes it column by column. A single tuple is checked
 * for its number of values and handed to appendCells, which takes a row number from nextRow and
 * makes room in every column before it writes a cell. Bulk inserts and removals work on a copy of
 * the columns and swap it in as the last step, while the two truncating methods shorten the stored
 * columns in place. Refused inserts, removals and lookups by name print a message and return
 * normally.
 */
#include "storage/Relation.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <utility>

namespace dbshell {
inline namespace v2 {

Relation::Relation(std::string name) : name_(std::move(name)) {}

Relation::Relation(std::string name, std::vector<Attribute> columns)
    : name_(std::move(name)), attributes_(std::move(columns)) {}

void Relation::insertAttributes(const std::vector<Attribute>& columns) {
  // Copied apart first: `columns` may be attributes_, which the insert moves.
  std::vector<Attribute> copies = columns;
  attributes_.insert(attributes_.end(), std::make_move_iterator(copies.begin()),
                     std::make_move_iterator(copies.end()));
}

Attribute Relation::operator[](int index) const {
  // `index` counts columns, not tuples. The test for a negative value must come before the cast,
  // which would turn -1 into a huge position.
  if (index < 0 || index >= getSize()) {
    return Attribute();
  }
  return attributes_[static_cast<size_t>(index)];
}

Tuple Relation::getTuple(int index) const {
  Tuple tuple;
  tuple.reserve(attributes_.size());
  for (const Attribute& column : attributes_) {
    // The result has one value per column whatever `index` is, since the bounds are left to each
    // column's own operator[].
    tuple.push_back(column[index]);
  }
  return tuple;
}

std::vector<std::string> Relation::getAttributeNames() const {
  std::vector<std::string> names;
  names.reserve(attributes_.size());
  for (const Attribute& column : attributes_) {
    names.push_back(column.getName());
  }
  return names;
}

int Relation::findColumn(const std::string& name) const {
  for (size_t i = 0; i < attributes_.size(); ++i) {
    if (attributes_[i].getName() == name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

Attribute& Relation::getAttributeByName(const std::string& name) {
  int position = findColumn(name);
  if (position < 0) {
    std::cout << "Failure to return: the requested attribute does not exist.";
    // Reset on every miss, so that what a caller wrote through an earlier miss does not show up in
    // this one.
    detached_ = Attribute();
    return detached_;
  }
  return attributes_[static_cast<size_t>(position)];
}

void Relation::renameAttribute(const std::string& oldName, std::string newName) {
  Attribute& column = getAttributeByName(oldName);
  // The address tells a miss from a hit; the lookup has already printed the message.
  if (&column != &detached_) {
    column.setName(std::move(newName));
  }
}

void Relation::renameAttributeAt(int index, std::string newName) {
  if (index < 0 || index >= getSize()) {
    return;
  }
  attributes_[static_cast<size_t>(index)].setName(std::move(newName));
}

// The first column speaks for the table: with columns of 3 and 5 cells the count is 3, and
// removeTuple refuses index 4.
int Relation::tupleCount() const { return attributes_.empty() ? 0 : attributes_.front().getSize(); }

void Relation::display() const {
  std::cout << "--------------------------\n" << name_ << '\n';
  for (const Attribute& column : attributes_) {
    column.display();
  }
  std::cout << "--------------------------\n";
}

uint64_t Relation::nextRow() {
  // One counter serves all tables of a thread without a lock; it starts by giving 1, and two
  // threads may give equal numbers.
  thread_local uint64_t last = 0;
  return ++last;
}

void Relation::refuseSizes() { std::cout << "Failure to insert: the sizes do not match."; }

void Relation::insertTuple(Tuple tuple) {
  if (tuple.size() != attributes_.size()) {
    refuseSizes();
    return;
  }
  // appendCells reads one value per column unchecked, so the size test above has to come first.
  appendCells(std::span<const std::string>(tuple));
}

void Relation::truncate(std::span<const int> columnSizes) noexcept {
  // With sizes {4, 2} and three columns, the third keeps its cells; surplus sizes are ignored.
  const size_t count = std::min(columnSizes.size(), attributes_.size());
  for (size_t i = 0; i < count; ++i) {
    attributes_[i].truncate(columnSizes[i]);
  }
}

void Relation::dropLastTuple() noexcept {
  for (Attribute& column : attributes_) {
    const int size = column.getSize();
    if (size > 0) {
      column.truncate(size - 1);
    }
  }
}

void Relation::insertFromRelation(const Relation& other) {
  if (other.attributes_.size() != attributes_.size()) {
    refuseSizes();
    return;
  }
  // Columns pair by position, so a table with columns a, b refuses one with b, a.
  for (size_t i = 0; i < attributes_.size(); ++i) {
    if (attributes_[i].getName() != other.attributes_[i].getName()) {
      std::cout << "Failure to insert: the attributes do not match.";
      return;
    }
  }
  // The columns grow apart, sharing their cells with the table's until
  // they replace them: out of memory, the table is as it was. `other` may
  // be this very table, read through its columns as they were.
  std::vector<Attribute> grown = attributes_;
  const std::vector<Attribute> sources = other.attributes_;
  for (size_t i = 0; i < grown.size(); ++i) {
    grown[i].addCells(sources[i], sources[i].getSize());
  }
  // The swap is the commit: it cannot fail, and the old columns go away with `grown`.
  attributes_.swap(grown);
}

void Relation::removeTuple(int index) {
  if (index < 0 || index >= tupleCount()) {
    std::cout << "Failure to delete: the requested index is out of bounds.";
    return;
  }
  // The columns are rebuilt apart, sharing their cells until each drops its
  // own, then replace the old ones.
  std::vector<Attribute> rebuilt = attributes_;
  for (Attribute& column : rebuilt) {
    column.removeCell(index);
  }
  attributes_.swap(rebuilt);
}

}  // namespace v2
}  // namespace dbshell
