#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Attribute.h"
#include "CatalogueLink.h"
#include "Export.h"

namespace dbshell {
inline namespace v2 {

// A tuple: one value per column, in column order.
using Tuple = std::vector<std::string>;

// A Relation is a named table kept column by column: the tuple at position i
// is cell i of every column. Tables filled only through insertTuple and
// removeTuple keep all their columns equally long. Columns are held by value.
//
// Two kinds of accessor. The fixed copying interface (getTableName,
// operator[], getTuple, getAttributes, getAttributeNames) hands out copies; a
// copied column shares its cells until one side changes. The project's own
// view, columns(), reads the columns in place, for code that must not copy
// the table. getAttributeByName hands out a stored column, to be changed.
class DBSHELL_EXPORT Relation {
 public:
  explicit Relation(std::string name);
  Relation(std::string name, std::vector<Attribute> columns);

  // Appends copies of `columns` after the existing ones, cells as they are;
  // `columns` may be this table's own. Out of memory: throws std::bad_alloc
  // and the table is as it was.
  void insertAttributes(const std::vector<Attribute>& columns);
  std::string getTableName() const { return name_; }
  // Returns a copy of the column at `index`; out of range: an empty column.
  Attribute operator[](int index) const;
  // Returns cell `index` of every column; a column too short gives "".
  Tuple getTuple(int index) const;
  std::vector<Attribute> getAttributes() const { return attributes_; }
  // Read-only view of the columns, for code that must not copy the table.
  const std::vector<Attribute>& columns() const { return attributes_; }
  std::vector<std::string> getAttributeNames() const;
  // Returns the first column named `name`, in place. None: prints
  // "Failure to return: ..." and returns a detached empty column, so that
  // changes made through it reach no column of the table.
  Attribute& getAttributeByName(const std::string& name);
  // Renames the first column named `oldName`; none: the message above, no change.
  void renameAttribute(const std::string& oldName, std::string newName);
  // Renames the column at `index`; out of range: does nothing.
  void renameAttributeAt(int index, std::string newName);
  // The number of columns (not of tuples: see tupleCount).
  int getSize() const { return static_cast<int>(attributes_.size()); }
  // The number of cells of the first column; 0 without columns.
  int tupleCount() const;
  void display() const;
  // The changes of the cells below do all of it or, when memory runs out
  // (std::bad_alloc) or a column is full (std::length_error), throw and leave
  // the table as it was.

  // Appends one tuple. Wrong number of values: prints the sizes message, no change.
  void insertTuple(Tuple tuple);
  // Appends one tuple from views of its values, with insertTuple's check and
  // message, building no string. Returns whether it appended the tuple.
  // Inline: it is the path of every INSERT.
  bool appendTuple(std::span<const std::string_view> values) {
    if (values.size() != attributes_.size()) {
      refuseSizes();
      return false;
    }
    appendCells(values);
    return true;
  }
  // Appends every cell of `other`, whose column names must match position by
  // position; `other` may be this table.
  void insertFromRelation(const Relation& other);
  // Removes tuple `index`. Out of bounds: prints the message, no change.
  void removeTuple(int index);
  // Puts column i back to `columnSizes[i]` cells, for every column that has a
  // size listed; allocates nothing (see Attribute::truncate). Copies of the
  // table keep their cells.
  void truncate(std::span<const int> columnSizes) noexcept;
  // Drops the last cell of every column that has one, as a rollback of the
  // last appendTuple; allocates nothing (see Attribute::truncate). Copies of
  // the table keep their cells.
  void dropLastTuple() noexcept;
  // For the catalogue that stores this table: reports changes of the table
  // that may change its name to `*changed` as `slot` (see CatalogueLink).
  void tieToCatalogue(std::vector<int>* changed, int slot) { link_.tie(changed, slot); }

 private:
  // Appends value i to column i, to every column or, out of memory, to none.
  // REQUIRES: one value per column.
  template <typename Value>
  void appendCells(std::span<const Value> values);
  // Prints the message of a tuple with the wrong number of values.
  static void refuseSizes();
  // A number for the row an append is making, never 0 nor used before in
  // this thread.
  static uint64_t nextRow();
  // The position of the first column named `name`, or -1.
  int findColumn(const std::string& name) const;

  std::string name_;
  std::vector<Attribute> attributes_;
  // What getAttributeByName hands back when no column has the name.
  Attribute detached_;
  // Not part of the table's value; copies and moves start untied.
  dbshell::internal::CatalogueLink link_;
};

template <typename Value>
void Relation::appendCells(std::span<const Value> values) {
  // The count and the columns are read once: the cells' bytes written
  // could alias them, as far as the compiler knows. Room in every column
  // first, then the cells, which cannot fail: a tuple goes into every
  // column or into none.
  const size_t count = attributes_.size();
  Attribute* const columns = attributes_.data();
  // Most rows fit in place in every column: their cells go in without the
  // checks of a general append.
  const uint64_t row = nextRow();
  bool inPlace = true;
  for (size_t k = 0; k < count; ++k) {
    inPlace = columns[k].makeRoomFor(values[k], row) && inPlace;
  }
  if (inPlace) {
    for (size_t k = 0; k < count; ++k) {
      columns[k].addCellInPlace(values[k]);
    }
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    columns[k].addCellInRoom(values[k]);
  }
}

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::Relation;
using dbshell::Tuple;
#endif
