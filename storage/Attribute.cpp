#include "storage/Attribute.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <utility>

using dbshell::internal::CellArena;

Attribute::Attribute(std::string name, std::string type, bool key)
    : name_(std::move(name)), type_(std::move(type)), key_(key) {}

Attribute::Attribute(std::string name, std::string type, bool key, int length)
    : name_(std::move(name)), type_(std::move(type)), key_(key), length_(length) {}

CellArena& Attribute::writableCells() {
  if (!values_) {
    values_ = std::make_shared<CellArena>();
  } else if (values_.use_count() > 1) {
    values_ = std::make_shared<CellArena>(*values_);
  }
  return *values_;
}

void Attribute::addCell(std::string_view value) {
  CellArena& values = writableCells();
  try {
    values.append(value);
  } catch (...) {
    // An append cut short may have placed text: keeping the cells there are
    // sets the arena's ends right again.
    values.truncate(values.size());
    throw;
  }
}

void Attribute::removeLastCell() {
  // After an addCell the cells are this column's own, so nothing is copied.
  if (getSize() > 0) {
    values_->truncate(values_->size() - 1);
  }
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
    if (present > 0) {
      values.appendRange(*source.values_, 0, static_cast<size_t>(present));
    }
    values.appendCopies(std::string_view(), static_cast<size_t>(count - present));
  } catch (...) {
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
  CellArena& values = writableCells();
  // The cells after `index` are set aside, then appended again after it.
  std::vector<std::string> later;
  later.reserve(values.size() - static_cast<size_t>(index) - 1);
  for (size_t i = static_cast<size_t>(index) + 1; i < values.size(); ++i) {
    later.emplace_back(values.at(i));
  }
  values.truncate(static_cast<size_t>(index));
  for (const std::string& cell : later) {
    values.append(cell);
  }
}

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

void Attribute::clearAllValues() { values_.reset(); }

void Attribute::reserve(int count) {
  if (count > 0) {
    writableCells().reserve(static_cast<size_t>(count));
  }
}

Attribute Attribute::withoutCells() const { return Attribute(name_, type_, key_, length_); }
