#include "language/UpdateDeleteStatements.h"

#include <string>
#include <utility>
#include <vector>

#include "language/ParseRecords.h"
#include "language/TokenCursor.h"

// DELETE FROM name ... ;  Parsed only: the name is recorded, not removed, and
// what follows it (a WHERE clause, say) is returned unread. Changes nothing.
TokenList deleteCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  TokenCursor cursor(std::move(tokens));
  if (!cursor.expect("FROM", "Syntax error!") || !cursor.need()) {
    return cursor.rest();
  }
  PRelation relation(cursor.first());
  return cursor.rest();
}

// UPDATE name SET [( column = value [,] ... )] ... ;  Parsed only: changes
// nothing. A column not followed by "=" gets "Syntax error! 2" and reading
// goes on; the ")" of the list and what follows it are returned unread.
TokenList updateCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  TokenCursor cursor(std::move(tokens));
  std::string name;
  if (!cursor.takeInto(name) || !cursor.expect("SET", "Syntax error! 1") || !cursor.need()) {
    return cursor.rest();
  }
  PRelation relation(std::move(name));
  // Without a "(" the assignments are not read.
  if (!cursor.firstIs("(")) {
    return cursor.rest();
  }
  cursor.skip();

  std::vector<PAttribute> assigned;
  std::vector<std::string> values;
  PAttribute working;
  while (true) {
    if (!cursor.need()) {
      return cursor.rest();
    }
    if (cursor.firstIs(")")) {
      break;
    }
    working.setPAttributeName(cursor.take());
    assigned.push_back(working);
    working.setPAttributeName("~");
    if (!cursor.need()) {
      return cursor.rest();
    }
    if (cursor.firstIs("=")) {
      cursor.skip();
      std::string value;
      if (!cursor.takeInto(value)) {
        return cursor.rest();
      }
      values.push_back(std::move(value));
    } else {
      syntaxError("Syntax error! 2");
    }
    cursor.skipIf(",");
  }
  return cursor.rest();
}
