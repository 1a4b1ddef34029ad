#include "language/InsertStatement.h"

#include <iostream>
#include <utility>
#include <vector>

#include "engine/DBEngine.h"
#include "language/TokenCursor.h"
#include "language/TokenViews.h"

namespace dbshell {
inline namespace v2 {

using dbshell::internal::insertFromViews;
using dbshell::internal::InsertScratch;
using dbshell::internal::restAfter;

namespace {

// Prints the column types a table expects, as INSERT's error messages end:
// "The values should be: " and then each type on a line of its own.
void printExpectedTypes(const std::vector<Attribute>& columns) {
  std::cout << "The values should be: ";
  for (const Attribute& column : columns) {
    std::cout << column.displayType() << '\n';
  }
}

// Ends the run after a fatal INSERT error: lists the expected types, status 1.
[[noreturn]] void stopInsert(const std::vector<Attribute>& columns, DBEngine& engine) {
  printExpectedTypes(columns);
  engine.endRun(1);
}

}  // namespace

TokenList insertCMD(TokenList tokens, DBEngine& engine) {
  std::vector<std::string_view> views(tokens.begin(), tokens.end());
  InsertScratch scratch;
  const size_t read = insertFromViews(views, engine, scratch);
  return restAfter(std::move(tokens), read);
}

namespace internal {

// INSERT INTO name VALUES FROM ( value [,] ... ) ;
// INSERT INTO name VALUES FROM RELATION ... ;
// An INTEGER column takes a token that does not begin with a double quote,
// stored as it is (an empty token too); any other column takes a quoted token, stored without its
// quotes. A wrong kind of value, or a value too many, ends the run (status 1)
// after the expected types are listed; too few values insert nothing.
size_t insertFromViews(std::span<const std::string_view> tokens, DBEngine& engine,
                       InsertScratch& scratch) {
  ViewCursor cursor(tokens);
  if (!cursor.terminated()) {
    return cursor.read();
  }
  if (!cursor.firstIs("INTO")) {
    syntaxError("Syntax error! 1");
    return cursor.read();
  }
  cursor.skip();
  if (!cursor.need()) {
    return cursor.read();
  }
  // The table is looked up before the rest is read, so an unknown name ends
  // the run whatever follows. The lookup serves the insert too. The columns
  // are read in place: the catalogue does not change before the insert.
  scratch.tableName.assign(cursor.first());
  cursor.skip();
  const std::span<const int> positions = engine.tablePositions(scratch.tableName);
  const std::vector<Attribute>& columns = engine.tableAt(positions.front()).columns();
  if (!cursor.need()) {
    return cursor.read();
  }
  if (!cursor.firstIs("VALUES")) {
    syntaxError("Syntax error! 2");
    return cursor.read();
  }
  if (!cursor.need(2)) {
    return cursor.read();
  }
  if (!sameToken(cursor.second(), "FROM")) {
    syntaxError("Syntax error! 2");
    return cursor.read();
  }
  cursor.skip();
  cursor.skip();
  if (!cursor.need()) {
    return cursor.read();
  }
  if (cursor.firstIs("(")) {
    cursor.skip();
    scratch.values.clear();
    for (const Attribute& column : columns) {
      if (!cursor.need()) {
        return cursor.read();
      }
      if (cursor.firstIs(")")) {
        std::cout << "Too few values trying to be inserted. Insert " << columns.size()
                  << " values.\n";
        printExpectedTypes(columns);
        cursor.skip();
        return cursor.read();
      }
      const std::string_view value = cursor.first();
      const bool quoted = value.starts_with('"');
      // The type is read in place, once per statement, not copied.
      if (sameToken(column.typeText(), "INTEGER")) {
        if (quoted) {
          std::cout << "Incorrect type matching. Tried to insert string.\n";
          stopInsert(columns, engine);
        }
        scratch.values.push_back(value);
      } else {
        if (!quoted) {
          std::cout << "Incorrect type matching. Tried to insert integer.\n";
          stopInsert(columns, engine);
        }
        const size_t closing = value.rfind('"');
        scratch.values.push_back(closing == 0 ? value.substr(1) : value.substr(1, closing - 1));
      }
      cursor.skip();
      cursor.skipIf(",");
    }
    if (!cursor.need()) {
      return cursor.read();
    }
    if (!cursor.firstIs(")")) {
      std::cout << "Too many values trying to be inserted. Only insert " << columns.size()
                << " values.";
      stopInsert(columns, engine);
    }
    engine.insertValues(positions, scratch.values);
    scratch.insertedInto = positions.front();
    cursor.skip();
    return cursor.read();
  }
  if (cursor.firstIs("RELATION")) {
    cursor.skip();
    std::cout << "Not yet implemented.\n";
    return cursor.read();
  }
  syntaxError("Syntax error! 3");
  syntaxError("Syntax error! 2");
  return cursor.read();
}

}  // namespace internal

}  // namespace v2
}  // namespace dbshell
