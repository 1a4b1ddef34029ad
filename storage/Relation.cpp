#include "storage/Relation.h"

#include <iostream>
#include <utility>

Relation::Relation(std::string name) : name_(std::move(name)) {}

Relation::Relation(std::string name, std::vector<Attribute> columns)
    : name_(std::move(name)), attributes_(std::move(columns)) {}

void Relation::insertAttributes(const std::vector<Attribute>& columns) {
  attributes_.insert(attributes_.end(), columns.begin(), columns.end());
}

Attribute Relation::operator[](int index) const {
  if (index < 0 || index >= getSize()) {
    return Attribute();
  }
  return attributes_[static_cast<size_t>(index)];
}

Tuple Relation::getTuple(int index) const {
  Tuple tuple;
  tuple.reserve(attributes_.size());
  for (const Attribute& column : attributes_) {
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
    detached_ = Attribute();
    return detached_;
  }
  return attributes_[static_cast<size_t>(position)];
}

void Relation::renameAttribute(const std::string& oldName, std::string newName) {
  Attribute& column = getAttributeByName(oldName);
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

int Relation::tupleCount() const { return attributes_.empty() ? 0 : attributes_.front().getSize(); }

void Relation::display() const {
  std::cout << "--------------------------\n" << name_ << '\n';
  for (const Attribute& column : attributes_) {
    column.display();
  }
  std::cout << "--------------------------\n";
}

void Relation::insertTuple(Tuple tuple) {
  if (tuple.size() != attributes_.size()) {
    std::cout << "Failure to insert: the sizes do not match.";
    return;
  }
  appendCells(std::span<const std::string>(tuple));
}

void Relation::appendTuple(std::span<const std::string_view> values) {
  if (values.size() != attributes_.size()) {
    std::cout << "Failure to insert: the sizes do not match.";
    return;
  }
  appendCells(values);
}

template <typename Value>
void Relation::appendCells(std::span<const Value> values) {
  size_t added = 0;
  try {
    for (; added < attributes_.size(); ++added) {
      attributes_[added].addCell(values[added]);
    }
  } catch (...) {
    // A tuple goes into every column or into none.
    while (added > 0) {
      attributes_[--added].removeLastCell();
    }
    throw;
  }
}

void Relation::removeLastTuple() {
  for (Attribute& column : attributes_) {
    column.removeLastCell();
  }
}

void Relation::insertFromRelation(const Relation& other) {
  if (other.attributes_.size() != attributes_.size()) {
    std::cout << "Failure to insert: the sizes do not match.";
    return;
  }
  for (size_t i = 0; i < attributes_.size(); ++i) {
    if (attributes_[i].getName() != other.attributes_[i].getName()) {
      std::cout << "Failure to insert: the attributes do not match.";
      return;
    }
  }
  for (size_t i = 0; i < attributes_.size(); ++i) {
    // A copy shares the source's cells: `other` may be this very table, whose
    // column then takes cells of its own before it grows.
    const Attribute source = other.attributes_[i];
    attributes_[i].addCells(source, source.getSize());
  }
}

void Relation::removeTuple(int index) {
  if (index < 0 || index >= tupleCount()) {
    std::cout << "Failure to delete: the requested index is out of bounds.";
    return;
  }
  for (Attribute& column : attributes_) {
    column.removeCell(index);
  }
}
