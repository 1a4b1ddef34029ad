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
struct ColumnCells;
}  // namespace internal

// An Attribute is one column of a table: a name, a type label, a primary-key
// flag, a declared length and the column's cells, all held by value. The
// declared length is fixed at construction; the number of cells is separate.
// The cells are kept as bytes in a CellArena. Copies of a column share its
// cells until one of them changes (copy on write), so copying a column, as a
// projection does, copies no cell.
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

  // Each change of the cells below does all of it or, when memory runs out
  // (std::bad_alloc) or the column is full (std::length_error), throws and
  // leaves the cells as they were.

  // Appends the value as the last cell.
  void addCell(std::string_view value) {
    // Inline for the common case of cells this column alone holds.
    if (ownsCells()) {
      values_->append(value);
    } else {
      writableCells().append(value);
    }
  }
  // Keeps the first `count` cells and drops the rest; allocates nothing.
  // A count of the cells or more: does nothing.
  // Cells that a command log refers to are not dropped in place: the column
  // goes on with a copy, and keeps them all when there is no memory for it.
  // REQUIRES: count >= 0; the cells dropped were added since the column was
  // last copied (so that they are its own, shared with no copy).
  void truncate(int count) noexcept;
  // Appends `count` copies of `value`.
  void addCopies(std::string_view value, int count);
  // Appends copies of the cells of `source` at positions 0 to `count` less
  // one; a position past its last cell adds "". Copies the text in bulk.
  // REQUIRES: `source` is another column.
  void addCells(const Attribute& source, int count);
  // Appends copies of the cells of `source` at `positions`, in that order; a
  // position outside its cells adds "".
  // REQUIRES: `source` is another column.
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
  dbshell::internal::CellRange cells() const { return dbshell::internal::CellRange(values_.get()); }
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
  int getSize() const { return values_ ? static_cast<int>(values_->size()) : 0; }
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
  friend struct internal::ColumnCells;

  // Whether the cells exist and no copy of the column shares them, so that
  // they may change in place. A command log's hold does not count, since
  // appending changes no cell the log refers to.
  bool ownsCells() const {
    return values_ != nullptr && values_.use_count() <= (values_->loggedBy() != nullptr ? 2 : 1);
  }
  // The cells, for a change: a copy of its own when they are shared.
  dbshell::internal::CellArena& writableCells();

  // Null while the column has never held a cell (and after a move).
  std::shared_ptr<dbshell::internal::CellArena> values_;
  std::string name_;
  std::string type_;
  bool key_ = false;
  int length_ = 0;
};

namespace internal {

// The arena that holds a column's cells, for the command log that refers to
// them in place of their text.
struct ColumnCells {
  static const std::shared_ptr<CellArena>& of(const Attribute& column) { return column.values_; }
};

}  // namespace internal

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::Attribute;
#endif
