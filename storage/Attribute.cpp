#include "storage/Attribute.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <utility>

Attribute::Attribute(std::string name, std::string type, bool key)
    : name_(std::move(name)), type_(std::move(type)), key_(key) {}

Attribute::Attribute(std::string name, std::string type, bool key, int length)
    : name_(std::move(name)), type_(std::move(type)), key_(key), length_(length) {}

void Attribute::addCell(std::string value) { values_.push_back(std::move(value)); }

void Attribute::addCopies(const std::string& value, int count) {
  if (count > 0) {
    values_.insert(values_.end(), static_cast<size_t>(count), value);
  }
}

void Attribute::addCells(const Attribute& source, int count) {
  assert(&source != this);
  if (count <= 0) {
    return;
  }
  const int present = std::min(count, source.getSize());
  values_.insert(values_.end(), source.values_.begin(), source.values_.begin() + present);
  values_.resize(values_.size() + static_cast<size_t>(count - present));
}

void Attribute::addCellsAt(const Attribute& source, const std::vector<int>& positions) {
  assert(&source != this);
  for (int position : positions) {
    values_.push_back(source.cellAt(position));
  }
}

void Attribute::removeCell(int index) {
  if (index < 0 || index >= getSize()) {
    return;
  }
  values_.erase(values_.begin() + index);
}

std::string Attribute::operator[](int index) const {
  if (index < 0 || index >= getSize()) {
    return std::string();
  }
  return values_[static_cast<size_t>(index)];
}

const std::string& Attribute::cellAt(int index) const {
  static const std::string kMissing;
  if (index < 0 || index >= getSize()) {
    return kMissing;
  }
  return values_[static_cast<size_t>(index)];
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
  for (const std::string& cell : values_) {
    out << cell << '\n';
  }
  out << "-------------\n";
}

void Attribute::clearAllValues() { values_.clear(); }

void Attribute::reserve(int count) {
  if (count > 0) {
    values_.reserve(static_cast<size_t>(count));
  }
}

Attribute Attribute::withoutCells() const { return Attribute(name_, type_, key_, length_); }
