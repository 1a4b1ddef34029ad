// The catalogue of tables, the command log and the end of the run. The
// relational algebra is in Algebra.cpp.
#include "engine/DBEngine.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

void DBEngine::createTable(std::string name) { addTable(Relation(std::move(name))); }

void DBEngine::createTable(std::string name, std::vector<Attribute> columns) {
  addTable(Relation(std::move(name), std::move(columns)));
}

void DBEngine::createTable(Relation table) { addTable(std::move(table)); }

void DBEngine::addTable(Relation table) {
  const int slot = static_cast<int>(relations_.size());
  const bool grows = relations_.size() == relations_.capacity();
  if (grows) {
    // Growing moves every table: untie them first, so that the moves report
    // nothing, and tie them again at their new places.
    for (Relation& stored : relations_) {
      stored.tieToCatalogue(nullptr, 0);
    }
  }
  positions_[table.getTableName()].push_back(slot);
  indexedNames_.push_back(table.getTableName());
  relations_.push_back(std::move(table));
  for (size_t i = grows ? 0 : relations_.size() - 1; i < relations_.size(); ++i) {
    relations_[i].tieToCatalogue(&changed_, static_cast<int>(i));
  }
}

void DBEngine::reindex() const {
  for (const int slot : changed_) {
    const std::string name = relations_[static_cast<size_t>(slot)].getTableName();
    std::string& indexed = indexedNames_[static_cast<size_t>(slot)];
    if (name == indexed) {
      continue;
    }
    auto old = positions_.find(indexed);
    std::vector<int>& oldPositions = old->second;
    oldPositions.erase(std::lower_bound(oldPositions.begin(), oldPositions.end(), slot));
    if (oldPositions.empty()) {
      positions_.erase(old);
    }
    std::vector<int>& newPositions = positions_[name];
    newPositions.insert(std::lower_bound(newPositions.begin(), newPositions.end(), slot), slot);
    indexed = name;
  }
  changed_.clear();
}

void DBEngine::insertValues(const std::string& tableName, Tuple tuple) {
  reindex();
  auto found = positions_.find(tableName);
  if (found == positions_.end()) {
    return;
  }
  // Every table of the name but the last gets a copy; the last takes the tuple.
  const std::vector<int>& positions = found->second;
  for (size_t i = 0; i + 1 < positions.size(); ++i) {
    relations_[static_cast<size_t>(positions[i])].insertTuple(tuple);
  }
  relations_[static_cast<size_t>(positions.back())].insertTuple(std::move(tuple));
}

void DBEngine::insertValues(std::span<const int> positions,
                            std::span<const std::string_view> values) {
  for (const int position : positions) {
    relations_[static_cast<size_t>(position)].appendTuple(values);
  }
}

void DBEngine::storeCommands(const std::string& line) { commands_.append(line); }

void DBEngine::save() { writeLog("savefile.txt"); }

void DBEngine::save(const std::string& name) { writeLog(name + ".txt"); }

void DBEngine::writeLog(const std::string& fileName) const {
  if (commands_.writeFile(fileName)) {
    return;
  }
  std::cout << "Failure to save: could not write the file " << fileName << ".\n" << std::flush;
}

const Relation* DBEngine::findTable(const std::string& name) const {
  reindex();
  auto found = positions_.find(name);
  if (found == positions_.end()) {
    return nullptr;
  }
  return &relations_[static_cast<size_t>(found->second.front())];
}

std::vector<std::string> DBEngine::getTableNames() const {
  reindex();
  std::vector<std::string> names;
  names.reserve(positions_.size());
  for (size_t i = 0; i < relations_.size(); ++i) {
    std::string name = relations_[i].getTableName();
    // A name is listed at the first table that bears it.
    if (static_cast<size_t>(positions_.at(name).front()) == i) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

std::span<const int> DBEngine::tablePositions(const std::string& name) {
  reindex();
  auto found = positions_.find(name);
  if (found == positions_.end()) {
    std::cout << "No Relation with this name.\n";
    endRun(1);
  }
  return found->second;
}

Relation& DBEngine::getTableFromName(const std::string& name) {
  reindex();
  auto found = positions_.find(name);
  if (found == positions_.end()) {
    std::cout << "No Relation with this name.\n";
    endRun(1);
  }
  return relations_[static_cast<size_t>(found->second.front())];
}

void DBEngine::endRun(int status) {
  std::cout.flush();
  if (exitHandler_) {
    exitHandler_(status);
  }
  std::exit(status);
}

void DBEngine::setExitHandler(std::function<void(int)> handler) {
  exitHandler_ = std::move(handler);
}
