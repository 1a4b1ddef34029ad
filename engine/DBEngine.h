#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../storage/Export.h"
#include "../storage/Relation.h"
#include "CommandLog.h"
#include "StatementJournal.h"

namespace dbshell {
inline namespace v2 {

// A DBEngine is the database of one run: the catalogue of tables, by value in
// creation order (names need not be distinct), and the command log, every
// line received in arrival order. Tables are only ever added. Never copied.
class LineParser;

class DBSHELL_EXPORT DBEngine {
 public:
  DBEngine() = default;
  DBEngine(const DBEngine&) = delete;
  DBEngine& operator=(const DBEngine&) = delete;

  // Every operation that changes the catalogue or the log does all of it or,
  // when memory runs out (std::bad_alloc) or a column is full
  // (std::length_error), throws and changes nothing. Inside an open
  // statement the statement's rollback is the one undo: insertValues, when
  // one table of the name refuses the row, leaves the tables before it to
  // the rollback, which drops the row from them.
  //
  // A line runs whole or not at all as a statement: beginStatement notes
  // where the catalogue and the log stand, the line is logged and run, and
  // when it cannot finish, rollbackStatement puts back the tables it added,
  // the tuples it appended and its line:
  //
  //   engine.beginStatement();
  //   try {
  //     engine.storeCommands(line);
  //     ...  // the line's operations
  //   } catch (...) {
  //     engine.rollbackStatement();
  //     throw;
  //   }
  //   engine.commitStatement();
  //
  // LineParser::parse does this for the lines it runs: out of memory or a
  // column full, it rolls back and rethrows; any other exception, as thrown
  // by an exit handler that ends the run, leaves the statement open for the
  // caller to roll back or not, and the next beginStatement commits it.

  // Begins a statement, committing the one still open. Allocates nothing.
  void beginStatement() noexcept;
  // Keeps what the open statement did. None open: does nothing.
  void commitStatement() noexcept;
  // Puts the catalogue and the log back as they were at beginStatement:
  // the tables added since are removed and the tuples appended since to
  // the tables before them are cut off, the lines logged since too.
  // Allocates nothing. None open: does nothing.
  // REQUIRES: the tables were changed since only through this interface
  // (createTable, insertValues, storeCommands).
  void rollbackStatement() noexcept;

  void createTable(std::string name);
  void createTable(std::string name, std::vector<Attribute> columns);
  void createTable(Relation table);
  // Offers the tuple to every table now named `tableName`, in catalogue order.
  void insertValues(const std::string& tableName, Tuple tuple);
  // The tables named `name`, for a statement that checks its row against the
  // first of them and then appends it to all: their catalogue positions in
  // catalogue order, good until the catalogue changes. One lookup serves
  // both steps. None: prints "No Relation with this name." and ends the run,
  // status 1.
  std::span<const int> tablePositions(const std::string& name);
  // The table at a position that tablePositions returned, in place.
  Relation& tableAt(int position) { return relations_[static_cast<size_t>(position)]; }
  // Appends the values as one tuple to the tables at `positions`, in order,
  // as insertValues does, building no tuple.
  void insertValues(std::span<const int> positions, std::span<const std::string_view> values);
  // Appends the line to the command log.
  void storeCommands(const std::string& line);
  // The command log, to read.
  const dbshell::internal::CommandLog& commandLog() const { return commands_; }
  // Writes the command log to "savefile.txt", as save(name) does.
  void save();
  // Writes the command log to `name` followed by ".txt", one line per entry,
  // replacing the file whole or not at all (replaceFile).
  // Failure: prints "Failure to save: could not write the file NAME.txt.";
  // the former file stays as it was.
  void save(const std::string& name);
  std::vector<Relation> getRelations() const { return relations_; }
  // Returns the first table named `name` in catalogue order, in place; good
  // until the next table is added. A table assigned to it replaces the stored
  // one, new name included, for every later lookup and insert.
  // None: prints "No Relation with this name." and ends the run, status 1.
  Relation& getTableFromName(const std::string& name);
  // Returns the first table named `name` in catalogue order, or nullptr;
  // prints nothing.
  const Relation* findTable(const std::string& name) const;
  // Returns the name of every table, each name once, in catalogue order.
  std::vector<std::string> getTableNames() const;

  // Relational algebra. These work only on the tables handed to them and
  // leave the catalogue and the log alone. Values compare by exact string
  // equality; a cell that a column too short lacks reads as "".

  // Returns what equality(columnName, value, table) returns.
  Relation selection(const std::string& columnName, const std::string& value,
                     const Relation& table) const;
  // Returns a table named after `table` with " Projection" appended, holding,
  // for each name in order, every column of that name with all its cells.
  // Names no column bears are skipped silently.
  Relation projection(const std::vector<std::string>& names, const Relation& table) const;
  // Returns the Cartesian product named `name`: the columns of `first`, then
  // those of `second`; for each tuple of `first` in order, each tuple of
  // `second` in order, the two joined.
  // More than INT_MAX tuples: throws std::length_error before building any.
  Relation product(const std::string& name, const Relation& first, const Relation& second) const;
  // Gives column i new name i. Refused with a message, table unchanged, when
  // the lists differ in length, or else when `oldNames` is not the table's
  // whole name list in column order.
  void rename(Relation& table, const std::vector<std::string>& oldNames,
              const std::vector<std::string>& newNames) const;
  // Returns `first` with those tuples of `second`, in order, that equal no
  // tuple of `first` and none added before: each tuple of `second` is
  // compared with getTuple(0 .. count-1) of the result as it grows, which
  // differs only when columns differ in length. Column names differing
  // position by position: prints the union-compatibility message and returns
  // `first`.
  Relation setUnion(const Relation& first, const Relation& second) const;

  // Ends the run: flushes standard output, then ends the process with `status`,
  // or hands it to the exit handler when one is set.
  [[noreturn]] void endRun(int status);
  // Replaces the end of the process in endRun. The handler must not return
  // (a test harness throws); if it does, the process ends all the same.
  void setExitHandler(std::function<void(int)> handler);

 private:
  friend class LineParser;

  // For the line parser, once `line`, the statement's one line, has put
  // `values`, views of its bytes, into the table at `position`: the log
  // refers to the cells instead of keeping the values again
  // (CommandLog::referToCells). Changes nothing that is read. Out of
  // memory: throws std::bad_alloc, and the log is as it was.
  void storeLineByCells(std::string_view line, int position,
                        std::span<const std::string_view> values);
  // For the line parser: appends the open statement's line to the log as
  // storeCommands does, but stores it when the statement ends or the log is
  // read (CommandLog::appendPending), so that storeLineByCells can store it
  // by reference only. Out of memory: throws std::bad_alloc, and the log is
  // as it was. `line` must live until the statement ends.
  void storeStatementLine(std::string_view line);
  // Stores the line that storeStatementLine left waiting, if any.
  void settleLog() noexcept;
  void addTable(Relation table);
  // Drops the rows that the journal noted after its first `notes`, the
  // last first; allocates nothing.
  void dropRowsFrom(size_t notes) noexcept;
  // Puts the tables, the catalogue and the log back as they stood at `point`.
  void rollbackTo(const dbshell::internal::StatementJournal::Point& point) noexcept;
  // Removes the tables from catalogue position `size` on, with their names
  // from the index.
  void dropTablesFrom(size_t size) noexcept;
  // Brings the name index up to date with the slots reported changed.
  void reindex() const;
  void writeLog(const std::string& fileName) const;

  std::vector<Relation> relations_;
  // The command log, kept as the bytes of the file that save writes.
  dbshell::internal::CommandLog commands_;
  // The name index, which lookups bring up to date first (so it is mutable):
  // the catalogue positions of the tables of each name, in catalogue order;
  // the name each position is listed under; and the positions whose table has
  // been assigned to or moved from since, through the handle that
  // getTableFromName gives out, and so may bear another name now. Each stored
  // table is tied to its position (Relation::tieToCatalogue).
  mutable std::unordered_map<std::string, std::vector<int>> positions_;
  mutable std::vector<std::string> indexedNames_;
  mutable std::vector<int> changed_;
  // The entry of the name tablePositions found last, until an entry is
  // erased from the index.
  mutable const std::pair<const std::string, std::vector<int>>* lastFound_ = nullptr;
  void forgetLookup() const { lastFound_ = nullptr; }
  std::function<void(int)> exitHandler_;
  dbshell::internal::StatementJournal journal_;
};

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::DBEngine;
#endif
