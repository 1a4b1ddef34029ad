#include "storage/Attribute.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <utility>

Attribute::Attribute(std::string name, std::string type, bool key)
    : name_(std::move(name)), type_(std::move(type)), key_(key) {}

Attribute::Attribute(std::string name, std::string type, bool key, int length)
    : name_(std::move(name)), type_(std::move(type)), key_(key), length_(length) {}

namespace {

// What a column without cells reads, and a position outside its cells.
const std::vector<std::string> kNoCells;
const std::string kMissing;

}  // namespace

const std::vector<std::string>& Attribute::cells() const { return values_ ? *values_ : kNoCells; }

std::vector<std::string>& Attribute::writableCells() {
  if (!values_) {
    values_ = std::make_shared<std::vector<std::string>>();
  } else if (values_.use_count() > 1) {
    values_ = std::make_shared<std::vector<std::string>>(*values_);
  }
  return *values_;
}

void Attribute::addCell(std::string value) { writableCells().push_back(std::move(value)); }

void Attribute::addCopies(const std::string& value, int count) {
  if (count > 0) {
    std::vector<std::string>& values = writableCells();
    values.insert(values.end(), static_cast<size_t>(count), value);
  }
}

void Attribute::addCells(const Attribute& source, int count) {
  assert(&source != this);
  if (count <= 0) {
    return;
  }
  const int present = std::min(count, source.getSize());
  const std::vector<std::string>& cells = source.cells();
  std::vector<std::string>& values = writableCells();
  values.insert(values.end(), cells.begin(), cells.begin() + present);
  values.resize(values.size() + static_cast<size_t>(count - present));
}

void Attribute::addCellsAt(const Attribute& source, const std::vector<int>& positions) {
  assert(&source != this);
  // Positions far apart defeat the hardware prefetcher on a large column, so
  // each cell is asked for ahead of its copy: the string itself some
  // positions ahead, the characters it points to half as far.
  constexpr size_t kAhead = 16;
  const size_t count = positions.size();
  const std::vector<std::string>& cells = source.cells();
  std::vector<std::string>& values = writableCells();
  const auto inRange = [&cells](int position) {
    return position >= 0 && static_cast<size_t>(position) < cells.size();
  };
  for (size_t k = 0; k < count; ++k) {
    if (k + kAhead < count && inRange(positions[k + kAhead])) {
      __builtin_prefetch(&cells[static_cast<size_t>(positions[k + kAhead])]);
    }
    if (k + kAhead / 2 < count && inRange(positions[k + kAhead / 2])) {
      __builtin_prefetch(cells[static_cast<size_t>(positions[k + kAhead / 2])].data());
    }
    values.push_back(source.cellAt(positions[k]));
  }
}

void Attribute::removeCell(int index) {
  if (index < 0 || index >= getSize()) {
    return;
  }
  std::vector<std::string>& values = writableCells();
  values.erase(values.begin() + index);
}

std::string Attribute::operator[](int index) const {
  if (index < 0 || index >= getSize()) {
    return std::string();
  }
  return cells()[static_cast<size_t>(index)];
}

const std::string& Attribute::cellAt(int index) const {
  if (index < 0 || index >= getSize()) {
    return kMissing;
  }
  return cells()[static_cast<size_t>(index)];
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
  for (const std::string& cell : cells()) {
    out << cell << '\n';
  }
  out << "-------------\n";
}

void Attribute::clearAllValues() { values_.reset(); }

void Attribute::reserve(int count) {
  if (count > 0) {
    writableCells().reserve(static_cast<size_t>(count));
  }
}

Attribute Attribute::withoutCells() const { return Attribute(name_, type_, key_, length_); }
