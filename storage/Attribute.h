#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An Attribute is one column of a table: a name, a type label, a primary-key
// flag, a declared length and the column's cells, all held by value. The
// declared length is fixed at construction; the number of cells is separate.
// Copies of a column share its cells until one of them changes (copy on
// write), so copying a column, as a projection does, copies no cell.
class Attribute {
 public:
  Attribute() = default;
  Attribute(std::string name, std::string type, bool key);
  Attribute(std::string name, std::string type, bool key, int length);

  // Appends the value as the last cell.
  void addCell(std::string value);
  // Appends `count` copies of `value`.
  void addCopies(const std::string& value, int count);
  // Appends copies of the cells of `source` at positions 0 to `count` less
  // one; a position past its last cell adds "".
  // REQUIRES: `source` is another column.
  void addCells(const Attribute& source, int count);
  // Appends copies of the cells of `source` at `positions`, in that order; a
  // position outside its cells adds "".
  // REQUIRES: `source` is another column.
  void addCellsAt(const Attribute& source, const std::vector<int>& positions);
  // Removes the cell at `index`; the later cells move up. Out of range: does nothing.
  void removeCell(int index);
  // Returns a copy of the cell at `index`; out of range: the empty string.
  std::string operator[](int index) const;

  std::vector<std::string> getValues() const { return cells(); }
  // Read-only view of the cells, for code that must not copy a whole column.
  const std::vector<std::string>& cells() const;
  // Returns the cell at `index` in place; out of range: an empty string.
  const std::string& cellAt(int index) const;

  std::string getName() const { return name_; }
  void setName(std::string name);
  // The type text in place, for code that must not copy it per cell.
  std::string_view typeText() const { return type_; }
  std::string getType() const { return type_; }
  bool isKey() const { return key_; }
  int getSize() const { return static_cast<int>(cells().size()); }
  int getLength() const { return length_; }

  // Writes the type text as listings show it: "VARCHAR" gets "(length)" appended.
  std::string displayType() const;
  // Prints the column listing: hyphens, name, type line, a blank line, cells, hyphens.
  void display() const;
  // Removes every cell; name, type, key flag and declared length stay.
  void clearAllValues();
  // Reserves room for `count` cells.
  void reserve(int count);
  // Returns a column with this one's name, type, key flag and declared length, and no cells.
  Attribute withoutCells() const;

 private:
  // The cells, for a change: a copy of its own when they are shared.
  std::vector<std::string>& writableCells();

  // Null while the column has never held a cell (and after a move).
  std::shared_ptr<std::vector<std::string>> values_;
  std::string name_;
  std::string type_;
  bool key_ = false;
  int length_ = 0;
};
