#include "language/InsertStatement.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/DBEngine.h"
#include "language/ParseRecords.h"
#include "language/TokenCursor.h"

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

// INSERT INTO name VALUES FROM ( value [,] ... ) ;
// INSERT INTO name VALUES FROM RELATION ... ;
// An INTEGER column takes a token that does not begin with a double quote,
// stored as it is; any other column takes a quoted token, stored without its
// quotes. A wrong kind of value, or a value too many, ends the run (status 1)
// after the expected types are listed; too few values insert nothing.
TokenList insertCMD(TokenList tokens, DBEngine& engine) {
  TokenCursor cursor(std::move(tokens));
  if (!cursor.need()) {
    return cursor.rest();
  }
  if (!cursor.firstIs("INTO")) {
    syntaxError("Syntax error! 1");
    return cursor.rest();
  }
  cursor.skip();
  if (!cursor.need()) {
    return cursor.rest();
  }
  PRelation relation(cursor.take());
  // The table is looked up before the rest is read, so an unknown name ends
  // the run whatever follows. Its columns are read in place, not copied: the
  // catalogue does not change before insertValues, which reads them no more.
  const Relation& table = engine.getTableFromName(relation.getName());
  const std::vector<Attribute>& columns = table.columns();
  if (!cursor.need()) {
    return cursor.rest();
  }
  if (!cursor.firstIs("VALUES")) {
    syntaxError("Syntax error! 2");
    return cursor.rest();
  }
  if (!cursor.need(2)) {
    return cursor.rest();
  }
  if (cursor.second() != "FROM") {
    syntaxError("Syntax error! 2");
    return cursor.rest();
  }
  cursor.skip();
  cursor.skip();
  if (!cursor.need()) {
    return cursor.rest();
  }
  if (cursor.firstIs("(")) {
    cursor.skip();
    Tuple tuple;
    tuple.reserve(columns.size());
    for (const Attribute& column : columns) {
      if (!cursor.need()) {
        return cursor.rest();
      }
      if (cursor.firstIs(")")) {
        std::cout << "Too few values trying to be inserted. Insert " << columns.size()
                  << " values.\n";
        printExpectedTypes(columns);
        cursor.skip();
        return cursor.rest();
      }
      const std::string& value = cursor.first();
      const bool quoted = value.front() == '"';  // tokens are never empty
      if (column.getType() == "INTEGER") {
        if (quoted) {
          std::cout << "Incorrect type matching. Tried to insert string.\n";
          stopInsert(columns, engine);
        }
        tuple.push_back(cursor.take());
      } else {
        if (!quoted) {
          std::cout << "Incorrect type matching. Tried to insert integer.\n";
          stopInsert(columns, engine);
        }
        const size_t closing = value.rfind('"');
        tuple.push_back(closing == 0 ? value.substr(1) : value.substr(1, closing - 1));
        cursor.skip();
      }
      cursor.skipIf(",");
    }
    if (!cursor.need()) {
      return cursor.rest();
    }
    if (!cursor.firstIs(")")) {
      std::cout << "Too many values trying to be inserted. Only insert " << columns.size()
                << " values.";
      stopInsert(columns, engine);
    }
    engine.insertValues(table.getTableName(), std::move(tuple));
    cursor.skip();
    return cursor.rest();
  }
  if (cursor.firstIs("RELATION")) {
    cursor.skip();
    std::cout << "Not yet implemented.\n";
    return cursor.rest();
  }
  syntaxError("Syntax error! 3");
  syntaxError("Syntax error! 2");
  return cursor.rest();
}
