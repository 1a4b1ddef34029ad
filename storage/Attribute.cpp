#include "storage/Attribute.h"

#include <algorithm>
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

Attribute::Attribute(const Attribute& other)
    : values_(other.values_),
      name_(other.name_),
      type_(other.type_),
      key_(other.key_),
      length_(other.length_),
      count_(other.count_) {
  if (values_) {
    values_->share(count_);
  }
}

Attribute& Attribute::operator=(const Attribute& other) {
  if (this != &other) {
    Attribute copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Attribute::Attribute(Attribute&& other) noexcept
    : values_(std::move(other.values_)),
      name_(std::move(other.name_)),
      type_(std::move(other.type_)),
      key_(other.key_),
      length_(other.length_),
      count_(std::exchange(other.count_, 0)) {}

Attribute& Attribute::operator=(Attribute&& other) noexcept {
  if (this == &other) {
    return *this;
  }
  values_ = std::move(other.values_);
  name_ = std::move(other.name_);
  type_ = std::move(other.type_);
  key_ = other.key_;
  length_ = other.length_;
  count_ = std::exchange(other.count_, 0);
  return *this;
}

CellArena& Attribute::writableCells() {
  if (!values_) {
    values_ = std::make_shared<CellArena>();
  } else if (values_.use_count() == 1) {
    // No other holder: the cells past this column's, left by an append
    // that failed part of the way, go, and nothing is shared any more.
    if (values_->size() != count_) {
      values_->truncate(count_);
    }
    values_->unshare();
  } else if (values_->size() != count_) {
    // Another holder reads cells past this column's, or may: this column
    // goes on with a copy of its own cells.
    auto own = std::make_shared<CellArena>(values_->textLimit());
    own->appendRange(*values_, 0, count_);
    values_ = std::move(own);
  }
  return *values_;
}

void Attribute::makeRoomSlowly(size_t length, uint64_t row) {
  if (values_ && values_->claimedFor(row)) {
    // An earlier column of the row appends to this arena: cells of its own.
    auto own = std::make_shared<CellArena>(values_->textLimit());
    own->appendRange(*values_, 0, count_);
    values_ = std::move(own);
  }
  CellArena& values = writableCells();
  values.makeRoomFor(length);
  values.claimFor(row);
}

void Attribute::truncate(int count) noexcept {
  const size_t kept = count < 0 ? 0 : static_cast<size_t>(count);
  if (kept >= count_) {
    return;
  }
  if (values_.use_count() == 1) {
    values_->unshare();
    values_->truncate(kept);
  } else if (values_->size() == count_ && values_->sharedCells() < count_) {
    // This column's cells end the arena, and the other holders read no cell
    // past sharedCells(): those past it and past `kept` go.
    values_->truncate(std::max(kept, values_->sharedCells()));
  }
  count_ = kept;
}

void Attribute::addCopies(std::string_view value, int count) {
  if (count > 0) {
    writableCells().appendCopies(value, static_cast<size_t>(count));
    count_ += static_cast<size_t>(count);
  }
}

void Attribute::addCells(const Attribute& source, int count) {
  if (count <= 0) {
    return;
  }
  // `source` may be this column, whose arena may change: then read through
  // a copy.
  const Attribute self = &source == this ? source : Attribute();
  const Attribute& from = &source == this ? self : source;
  const int present = std::min(count, from.getSize());
  CellArena& values = writableCells();
  if (present > 0) {
    values.appendRange(*from.values_, 0, static_cast<size_t>(present));
  }
  values.appendCopies(std::string_view(), static_cast<size_t>(count - present));
  // Only now are the new cells this column's: a failure above leaves them
  // unread, and the next append cuts them.
  count_ += static_cast<size_t>(count);
}

void Attribute::addCellsAt(const Attribute& source, const std::vector<int>& positions) {
  if (positions.empty()) {
    return;
  }
  const Attribute self = &source == this ? source : Attribute();
  const Attribute& from = &source == this ? self : source;
  CellArena& values = writableCells();
  try {
    appendCellsAt(values, from, positions);
  } catch (...) {
    // Appended cell by cell: the cells taken so far and their blocks go.
    values.truncate(count_);
    values.releaseSpare();
    throw;
  }
  count_ += positions.size();
}

void Attribute::appendCellsAt(CellArena& values, const Attribute& from,
                              const std::vector<int>& positions) {
  const CellArena* const cells = from.values_.get();
  const int size = from.getSize();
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
    while (k + run < positions.size() && positions[k + run] == first + static_cast<int>(run) &&
           positions[k + run] < size) {
      ++run;
    }
    if (run == 1) {
      if (k + kAhead < positions.size()) {
        const int ahead = positions[k + kAhead];
        if (ahead >= 0 && ahead < size) {
          cells->prefetchText(static_cast<size_t>(ahead));
        }
      }
      values.append(cells->at(static_cast<size_t>(first)));
    } else {
      values.appendRange(*cells, static_cast<size_t>(first), run);
    }
    k += run;
  }
}

void Attribute::removeCell(int index) {
  if (index < 0 || index >= getSize()) {
    return;
  }
  const auto position = static_cast<size_t>(index);
  auto rebuilt = std::make_shared<CellArena>(values_->textLimit());
  rebuilt->appendRange(*values_, 0, position);
  rebuilt->appendRange(*values_, position + 1, count_ - position - 1);
  values_ = std::move(rebuilt);
  --count_;
}

void Attribute::limitText(uint32_t textLimit) {
  values_ = std::make_shared<CellArena>(textLimit);
  count_ = 0;
}

std::string Attribute::operator[](int index) const { return std::string(cellAt(index)); }

std::vector<std::string> Attribute::getValues() const {
  std::vector<std::string> values;
  values.reserve(count_);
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

void Attribute::clearAllValues() {
  values_.reset();
  count_ = 0;
}

void Attribute::reserve(int count) {
  if (count > 0) {
    writableCells().reserve(static_cast<size_t>(count));
  }
}

Attribute Attribute::withoutCells() const { return Attribute(name_, type_, key_, length_); }

}  // namespace v2
}  // namespace dbshell
