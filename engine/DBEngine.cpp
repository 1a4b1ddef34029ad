// The catalogue of tables, the command log and the end of the run. The
// relational algebra is in Algebra.cpp.
#include "engine/DBEngine.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <utility>

void DBEngine::createTable(std::string name) { addTable(Relation(std::move(name))); }

void DBEngine::createTable(std::string name, std::vector<Attribute> columns) {
  addTable(Relation(std::move(name), std::move(columns)));
}

void DBEngine::createTable(Relation table) { addTable(std::move(table)); }

void DBEngine::addTable(Relation table) {
  positions_[table.getTableName()].push_back(static_cast<int>(relations_.size()));
  relations_.push_back(std::move(table));
}

void DBEngine::insertValues(const std::string& tableName, Tuple tuple) {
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

void DBEngine::storeCommands(const std::string& line) {
  commands_ += line;
  commands_ += '\n';
}

void DBEngine::save() { writeLog("savefile.txt"); }

void DBEngine::save(const std::string& name) { writeLog(name + ".txt"); }

void DBEngine::writeLog(const std::string& fileName) const {
  // No file name holds a NUL byte: opening one would write the file named by
  // the bytes before it instead.
  if (fileName.find('\0') == std::string::npos) {
    std::ofstream file(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
    if (file.is_open()) {
      file.write(commands_.data(), static_cast<std::streamsize>(commands_.size()));
      file.close();
    }
    if (!file.fail()) {
      return;
    }
  }
  std::cout << "Failure to save: could not write the file " << fileName << ".\n" << std::flush;
}

const Relation* DBEngine::findTable(const std::string& name) const {
  auto found = positions_.find(name);
  if (found == positions_.end()) {
    return nullptr;
  }
  return &relations_[static_cast<size_t>(found->second.front())];
}

std::span<const int> DBEngine::tablePositions(const std::string& name) {
  auto found = positions_.find(name);
  if (found == positions_.end()) {
    std::cout << "No Relation with this name.\n";
    endRun(1);
  }
  return found->second;
}

Relation& DBEngine::getTableFromName(const std::string& name) {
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
