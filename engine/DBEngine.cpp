// The catalogue of tables, the command log and the end of the run. The
// relational algebra is in Algebra.cpp.
#include "engine/DBEngine.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "storage/SameBytes.h"

namespace dbshell {
inline namespace v2 {

void DBEngine::createTable(std::string name) { addTable(Relation(std::move(name))); }

void DBEngine::createTable(std::string name, std::vector<Attribute> columns) {
  addTable(Relation(std::move(name), std::move(columns)));
}

void DBEngine::createTable(Relation table) { addTable(std::move(table)); }

namespace {

// Makes room in `list` for one more element, growing it as push_back would,
// so that the push_back after it cannot fail.
template <typename List>
void makeRoom(List& list) {
  if (list.size() == list.capacity()) {
    list.reserve(list.empty() ? 1 : 2 * list.size());
  }
}

}  // namespace

void DBEngine::addTable(Relation table) {
  // Everything that may allocate comes first and changes nothing that is
  // read: a name new to the index gets its list in a node of its own, and
  // a catalogue that must grow grows into a list of its own. Then the table
  // goes in by steps that cannot fail.
  const int slot = static_cast<int>(relations_.size());
  std::string name = table.getTableName();
  const auto found = positions_.find(name);
  decltype(positions_)::node_type node;
  if (found == positions_.end()) {
    decltype(positions_) one;
    node = one.extract(one.try_emplace(name).first);
    makeRoom(node.mapped());
    positions_.reserve(positions_.size() + 1);
  } else {
    makeRoom(found->second);
  }
  makeRoom(indexedNames_);
  const bool grows = relations_.size() == relations_.capacity();
  std::vector<Relation> grown;
  if (grows) {
    grown.reserve(relations_.empty() ? 1 : 2 * relations_.size());
    // Untied first, so that the moves report nothing; tied again below at
    // their new places.
    for (Relation& stored : relations_) {
      stored.tieToCatalogue(nullptr, 0);
      grown.push_back(std::move(stored));
    }
    relations_.swap(grown);
  }
  std::vector<int>& positions = found == positions_.end()
                                    ? positions_.insert(std::move(node)).position->second
                                    : found->second;
  positions.push_back(slot);
  indexedNames_.push_back(std::move(name));
  relations_.push_back(std::move(table));
  for (size_t i = grows ? 0 : relations_.size() - 1; i < relations_.size(); ++i) {
    relations_[i].tieToCatalogue(&changed_, static_cast<int>(i));
  }
}

void DBEngine::reindex() const {
  // Each slot is moved to its new name's list by steps that cannot fail once
  // that list has room; a slot left over by running out of memory is
  // indexed again by the next lookup.
  for (const int slot : changed_) {
    std::string name = relations_[static_cast<size_t>(slot)].getTableName();
    std::string& indexed = indexedNames_[static_cast<size_t>(slot)];
    if (name == indexed) {
      continue;
    }
    std::vector<int>& newPositions = positions_[name];
    try {
      makeRoom(newPositions);
    } catch (...) {
      if (newPositions.empty()) {
        forgetLookup();
        positions_.erase(name);
      }
      throw;
    }
    auto old = positions_.find(indexed);
    std::vector<int>& oldPositions = old->second;
    oldPositions.erase(std::lower_bound(oldPositions.begin(), oldPositions.end(), slot));
    if (oldPositions.empty()) {
      forgetLookup();
      positions_.erase(old);
    }
    newPositions.insert(std::lower_bound(newPositions.begin(), newPositions.end(), slot), slot);
    indexed.swap(name);
  }
  changed_.clear();
}

void DBEngine::insertValues(const std::string& tableName, Tuple tuple) {
  reindex();
  auto found = positions_.find(tableName);
  if (found == positions_.end()) {
    return;
  }
  const std::vector<std::string_view> values(tuple.begin(), tuple.end());
  insertValues(found->second, values);
}

void DBEngine::insertValues(std::span<const int> positions,
                            std::span<const std::string_view> values) {
  // The row goes into every table of the name or into none. Each table takes
  // it whole or not at all (Relation::appendTuple), and is noted at once, so
  // that the journal, the one place that puts rows back, drops exactly the
  // rows that went in: the open statement's rollback, or, outside one, this
  // call as a statement of its own. Room for every note first.
  const bool ownStatement = !journal_.isOpen();
  const size_t notes = journal_.notes();
  journal_.reserveRows(positions.size());
  try {
    for (const int position : positions) {
      if (relations_[static_cast<size_t>(position)].appendTuple(values)) {
        journal_.noteRow(position);
      }
    }
  } catch (...) {
    if (ownStatement) {
      dropRowsFrom(notes);
    }
    throw;
  }
  // Outside a statement no rollback will need the notes.
  if (ownStatement) {
    journal_.forget(notes);
  }
}

void DBEngine::beginStatement() noexcept {
  commands_.settle();
  journal_.open(commands_.mark(), relations_.size());
}

void DBEngine::commitStatement() noexcept {
  commands_.settle();
  journal_.close();
}

void DBEngine::storeStatementLine(std::string_view line) { commands_.appendPending(line); }

void DBEngine::settleLog() noexcept { commands_.settle(); }

void DBEngine::rollbackStatement() noexcept {
  if (journal_.isOpen()) {
    rollbackTo(journal_.start());
    journal_.close();
  }
}

void DBEngine::rollbackTo(const dbshell::internal::StatementJournal::Point& point) noexcept {
  // The log first: it gives back its pins on the cells the columns drop, so
  // that they drop them in place.
  commands_.rollback(point.log);
  dropRowsFrom(point.notes);
  dropTablesFrom(point.catalogueSize);
}

void DBEngine::dropRowsFrom(size_t notes) noexcept {
  journal_.unwind(
      notes, [this](int position) { relations_[static_cast<size_t>(position)].dropLastTuple(); });
}

void DBEngine::storeLineByCells(std::string_view line, int position,
                                std::span<const std::string_view> values) {
  if (journal_.isOpen() && position >= 0 && static_cast<size_t>(position) < relations_.size()) {
    commands_.referToCells(journal_.start().log, line, values,
                           relations_[static_cast<size_t>(position)].columns());
  }
}

void DBEngine::dropTablesFrom(size_t size) noexcept {
  std::erase_if(changed_, [size](int slot) { return static_cast<size_t>(slot) >= size; });
  while (relations_.size() > size) {
    // The last slot is the last of the list of the name it is indexed under.
    const size_t slot = relations_.size() - 1;
    auto found = positions_.find(indexedNames_[slot]);
    found->second.pop_back();
    if (found->second.empty()) {
      forgetLookup();
      positions_.erase(found);
    }
    indexedNames_.pop_back();
    relations_.pop_back();
  }
}

void DBEngine::storeCommands(const std::string& line) { commands_.append(line); }

void DBEngine::save() {
  commands_.settle();
  writeLog("savefile.txt");
}

void DBEngine::save(const std::string& name) {
  commands_.settle();
  writeLog(name + ".txt");
}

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
  // A run of statements on one table looks its name up once.
  if (lastFound_ != nullptr && changed_.empty() &&
      dbshell::internal::sameBytes(lastFound_->first, name)) {
    return lastFound_->second;
  }
  reindex();
  auto found = positions_.find(name);
  if (found == positions_.end()) {
    std::cout << "No Relation with this name.\n";
    endRun(1);
  }
  lastFound_ = &*found;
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
  // The exit handler sees the log with the statement's line stored.
  commands_.settle();
  std::cout.flush();
  if (exitHandler_) {
    exitHandler_(status);
  }
  std::exit(status);
}

void DBEngine::setExitHandler(std::function<void(int)> handler) {
  exitHandler_ = std::move(handler);
}

}  // namespace v2
}  // namespace dbshell
