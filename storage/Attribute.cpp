/*
 * Implements a column over a shared, copy-on-write cell arena. Appends go through writableCells,
 * which creates the arena on first use or clones it while a copy shares it; the bulk appends note
 * the old size and cut back to it when one throws. Removal, and truncation into pinned cells,
 * build a new arena and swap the pointer, so other holders keep the old cells. Reads go straight
 * to the arena, an index out of range giving no text.
 */
#include "storage/Attribute.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <new>
#include <utility>

namespace dbshell {
inline namespace v2 {

using dbshell::internal::CellArena;

Attribute::Attribute(std::string name, std::string type, bool key)
    : name_(std::move(name)), type_(std::move(type)), key_(key) {}

Attribute::Attribute(std::string name, std::string type, bool key, int length)
    : name_(std::move(name)), type_(std::move(type)), key_(key), length_(length) {}

CellArena& Attribute::writableCells() {
  if (!values_) {
    values_ = std::make_shared<CellArena>();
  } else if (!ownsCells()) {
    // The old arena is let go only once the clone exists, so a failed allocation here changes
    // nothing.
    values_ = std::make_shared<CellArena>(*values_);
  }
  return *values_;
}

void Attribute::truncate(int count) noexcept {
  // Also covers a null values_, whose size counts as 0, so the code below can dereference it.
  if (count >= getSize()) {
    return;
  }
  // With 10 cells, 5 of them pinned, a count of 3 comes here while a count of 5 to 9 cuts in
  // place.
  if (static_cast<size_t>(count) < values_->pinnedCells()) {
    // A command log refers to cells that would go: they stay with the log,
    // and the column goes on with a copy of its own. Out of memory the cells
    // stay as they were, which a rollback of a statement never meets: the
    // log gives its hold back first.
    try {
      auto own = std::make_shared<CellArena>(*values_);
      own->truncate(static_cast<size_t>(count));
      values_ = std::move(own);
    } catch (const std::bad_alloc&) {
    }
    return;
  }
  values_->truncate(static_cast<size_t>(count));
}

void Attribute::addCopies(std::string_view value, int count) {
  if (count > 0) {
    writableCells().appendCopies(value, static_cast<size_t>(count));
  }
}

void Attribute::addCells(const Attribute& source, int count) {
  assert(&source != this);
  if (count <= 0) {
    return;
  }
  const int present = std::min(count, source.getSize());
  CellArena& values = writableCells();
  const size_t before = values.size();
  try {
    // A source without cells may have a null values_. With count 5 and 3 source cells, 3 are
    // copied and 2 empty ones follow.
    if (present > 0) {
      values.appendRange(*source.values_, 0, static_cast<size_t>(present));
    }
    values.appendCopies(std::string_view(), static_cast<size_t>(count - present));
  } catch (...) {
    // The range may already be in when the padding throws, so both are undone together.
    values.truncate(before);
    values.releaseSpare();
    throw;
  }
}

void Attribute::addCellsAt(const Attribute& source, const std::vector<int>& positions) {
  assert(&source != this);
  if (positions.empty()) {
    return;
  }
  CellArena& values = writableCells();
  const size_t before = values.size();
  const int size = source.getSize();
  try {
    // Runs of consecutive positions are copied as ranges, the text in bulk.
    // Single cells lie apart in the source, each its own cache miss: their
    // text is asked for some positions ahead, so that the misses overlap.
    constexpr size_t kAhead = 32;
    size_t k = 0;
    while (k < positions.size()) {
      const int first = positions[k];
      if (first < 0 || first >= size) {
        values.append(std::string_view());
        ++k;
        continue;
      }
      size_t run = 1;
      // With 10 source cells, positions 4, 5, 6, 9, 10 give a range of three, then cell 9 alone,
      // then an empty cell: the size check keeps 10 out of the run.
      while (k + run < positions.size() && positions[k + run] == first + static_cast<int>(run) &&
             positions[k + run] < size) {
        ++run;
      }
      if (run == 1) {
        if (k + kAhead < positions.size()) {
          const int ahead = positions[k + kAhead];
          if (ahead >= 0 && ahead < size) {
            source.values_->prefetchText(static_cast<size_t>(ahead));
          }
        }
        values.append(source.values_->at(static_cast<size_t>(first)));
      } else {
        values.appendRange(*source.values_, static_cast<size_t>(first), run);
      }
      k += run;
    }
  } catch (...) {
    values.truncate(before);
    values.releaseSpare();
    throw;
  }
}

void Attribute::removeCell(int index) {
  if (index < 0 || index >= getSize()) {
    return;
  }
  const auto position = static_cast<size_t>(index);
  // The swap comes last, so a throw leaves the column whole. Removing index 1 of 4 cells cuts the
  // clone to 1 cell, then appends the 2 cells from position 2.
  auto rebuilt = std::make_shared<CellArena>(*values_);
  rebuilt->truncate(position);
  rebuilt->appendRange(*values_, position + 1, values_->size() - position - 1);
  values_ = std::move(rebuilt);
}

void Attribute::limitText(uint32_t textLimit) { values_ = std::make_shared<CellArena>(textLimit); }

std::string Attribute::operator[](int index) const { return std::string(cellAt(index)); }

std::vector<std::string> Attribute::getValues() const {
  std::vector<std::string> values;
  values.reserve(static_cast<size_t>(getSize()));
  cells().forEach([&values](size_t, std::string_view cell) { values.emplace_back(cell); });
  return values;
}

std::string_view Attribute::cellAt(int index) const {
  if (index < 0 || index >= getSize()) {
    return CellArena::kNoText;
  }
  return values_->at(static_cast<size_t>(index));
}

void Attribute::prefetchCell(int index) const {
  if (index >= 0 && index < getSize()) {
    values_->prefetch(static_cast<size_t>(index));
  }
}

void Attribute::setName(std::string name) { name_ = std::move(name); }

std::string Attribute::displayType() const {
  // Only the bare word gets the length; a type already spelled VARCHAR(20), as in the sample
  // tables, is shown as it stands.
  if (type_ == "VARCHAR") {
    return type_ + "(" + std::to_string(length_) + ")";
  }
  return type_;
}

void Attribute::display() const {
  std::ostream& out = std::cout;
  out << "-------------\n" << name_ << '\n' << displayType() << "\n\n";
  cells().forEach([&](size_t, std::string_view cell) {
    out.write(cell.data(), static_cast<std::streamsize>(cell.size()));
    out.put('\n');
  });
  out << "-------------\n";
}

// Letting go of the arena instead of emptying it leaves copies that share it their cells.
void Attribute::clearAllValues() { values_.reset(); }

void Attribute::reserve(int count) {
  if (count > 0) {
    writableCells().reserve(static_cast<size_t>(count));
  }
}

Attribute Attribute::withoutCells() const { return Attribute(name_, type_, key_, length_); }

}  // namespace v2
}  // namespace dbshell
