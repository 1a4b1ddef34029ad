#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CellArena.h"
#include "Export.h"

namespace dbshell {
inline namespace v2 {

namespace internal {
class CellSnapshot;
}  // namespace internal

// An Attribute is one column of a table: a name, a type label, a primary-key
// flag, a declared length and the column's cells, all held by value. The
// declared length is fixed at construction; the number of cells is separate.
// The cells are kept as bytes in a CellArena. Copies of a column share its
// cells, so copying a column, as a projection does, copies no cell; yet a
// copy is a value: nothing done to one column changes another. Each column
// counts the cells it reads, and a cell that any column or snapshot reads
// never changes: a column appends in place at the end of its arena, cuts
// cells in place only where no other holder reads them, and otherwise goes
// on with cells of its own (see CellArena::sharedCells).
//
// Two kinds of accessor. The fixed copying interface (operator[], getValues,
// getName, getType) hands out copies of std::string. The project's own views
// (cells, cellAt) read the cells in place as std::string_view, for code that
// must not copy; a view is good until the column next changes.
//
// A column holds at most 4 GiB of text: an append past that throws
// std::length_error and leaves the column as it was.
class DBSHELL_EXPORT Attribute {
 public:
  Attribute() = default;
  Attribute(std::string name, std::string type, bool key);
  Attribute(std::string name, std::string type, bool key, int length);
  // A copy shares the cells; the two go on apart.
  Attribute(const Attribute& other);
  Attribute& operator=(const Attribute& other);
  Attribute(Attribute&& other) noexcept;
  Attribute& operator=(Attribute&& other) noexcept;
  ~Attribute() = default;

  // Each change of the cells below does all of it or, when memory runs out
  // (std::bad_alloc) or the column is full (std::length_error), throws and
  // leaves the cells as they were.

  // Appends the value as the last cell.
  void addCell(std::string_view value) {
    // Inline for the common case: this column's cells end the arena.
    if (endsCells()) {
      values_->append(value);
    } else {
      writableCells().append(value);
    }
    ++count_;
  }
  // Keeps the first `count` cells and drops the rest; allocates nothing.
  // A count of the cells or more: does nothing; below 0: as 0. Copies of the
  // column keep theirs.
  void truncate(int count) noexcept;
  // Appends `count` copies of `value`.
  void addCopies(std::string_view value, int count);
  // Appends copies of the cells of `source` at positions 0 to `count` less
  // one; a position past its last cell adds "". Copies the text in bulk.
  // `source` may be this column.
  void addCells(const Attribute& source, int count);
  // Appends copies of the cells of `source` at `positions`, in that order; a
  // position outside its cells adds "". `source` may be this column.
  void addCellsAt(const Attribute& source, const std::vector<int>& positions);
  // Removes the cell at `index`; the later cells move up. The cells are
  // rebuilt apart and then replace the old ones, at a cost in the number of
  // cells. Out of range: does nothing.
  void removeCell(int index);
  // Drops the cells and limits the column's text to `textLimit` bytes in
  // place of 4 GiB, for tests that fill a column; clearAllValues lifts it.
  void limitText(uint32_t textLimit);

  // The fixed copying interface.

  // Returns a copy of the cell at `index`; out of range: the empty string.
  std::string operator[](int index) const;
  // Returns a copy of every cell, in order.
  std::vector<std::string> getValues() const;

  // The project's own views.

  // Every cell, in place.
  dbshell::internal::CellRange cells() const {
    return dbshell::internal::CellRange(values_.get(), count_);
  }
  // Returns the cell at `index` in place; out of range: an empty view.
  std::string_view cellAt(int index) const;
  // Asks the processor for what cellAt(index) reads first, ahead of the call.
  void prefetchCell(int index) const;

  std::string getName() const { return name_; }
  void setName(std::string name);
  // The type text in place, for code that must not copy it per cell.
  std::string_view typeText() const { return type_; }
  std::string getType() const { return type_; }
  bool isKey() const { return key_; }
  // The number of cells (not the declared length).
  int getSize() const { return static_cast<int>(count_); }
  int getLength() const { return length_; }

  // Writes the type text as listings show it: "VARCHAR" gets "(length)" appended.
  std::string displayType() const;
  // Prints the column listing: hyphens, name, type line, a blank line, cells, hyphens.
  void display() const;
  // Removes every cell; name, type, key flag and declared length stay.
  void clearAllValues();
  // Makes room for `count` more cells (see CellArena::reserve).
  void reserve(int count);
  // Returns a column with this one's name, type, key flag and declared length, and no cells.
  Attribute withoutCells() const;

 private:
  // The log's snapshots read the cells (CellSnapshot); a table appends its
  // rows in two steps.
  friend class internal::CellSnapshot;
  friend class Relation;

  // Makes room for addCellInRoom(value), as the cell of row `row` (a number
  // of the table's, never reused): the first step of a row that goes into
  // every column or into none. Throws as addCell does, and changes nothing
  // that is read. Two columns that share an arena cannot both append in
  // place for one row: the second goes on with cells of its own. Returns
  // whether the cell fits in place as things were (addCellInPlace), false
  // when room had to be made.
  bool makeRoomFor(std::string_view value, uint64_t row) {
    if (endsCells() && values_->fitsInPlace(value.size()) && values_->claimFor(row)) {
      return true;
    }
    makeRoomSlowly(value.size(), row);
    return false;
  }
  // Appends the value as addCell does, in the room that makeRoomFor(value)
  // made, with no change of this column between; cannot fail.
  void addCellInRoom(std::string_view value) noexcept {
    values_->append(value);
    ++count_;
  }
  // As addCellInRoom, where makeRoomFor(value) returned true.
  void addCellInPlace(std::string_view value) noexcept {
    values_->appendInPlace(value);
    ++count_;
  }

  // Whether this column's cells end its arena, so that it appends in place:
  // no other holder reads a cell past them.
  bool endsCells() const { return values_ != nullptr && values_->size() == count_; }
  // The cells, for an append: this column's own end of the arena, cut to
  // its cells when it holds the arena alone, else a copy of its cells.
  dbshell::internal::CellArena& writableCells();
  void makeRoomSlowly(size_t length, uint64_t row);
  // The work of addCellsAt, into `values`, which may fail part of the way.
  // addCellsAt cuts what it appended on a failure itself, where addCells
  // leaves the cells past count_ for the next append to cut: its cells
  // come one by one or in runs from anywhere in the source, so the room
  // they need is known only once each is placed, and a refused append
  // must give back the blocks it took at once, for the statements that run
  // once memory ran out. The journal relies on the column counting no cell
  // of a failed call.
  static void appendCellsAt(dbshell::internal::CellArena& values, const Attribute& from,
                            const std::vector<int>& positions);

  // Null while the column has never held a cell (and after a move).
  std::shared_ptr<dbshell::internal::CellArena> values_;
  std::string name_;
  std::string type_;
  bool key_ = false;
  int length_ = 0;
  // The cells of values_ this column reads: the first count_.
  size_t count_ = 0;
};

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::Attribute;
#endif
