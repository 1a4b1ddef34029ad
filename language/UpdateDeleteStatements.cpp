#include "language/UpdateDeleteStatements.h"

#include <utility>

#include "language/TokenCursor.h"

namespace dbshell {
inline namespace v2 {

using dbshell::internal::restAfter;
using dbshell::internal::syntaxError;
using dbshell::internal::TokenCursor;

namespace {

// DELETE FROM name ... ;  Parsed only: what follows FROM (the name, a WHERE
// clause) is returned unread. Changes nothing.
void readDelete(TokenCursor& cursor) {
  if (cursor.terminated() && cursor.expect("FROM", "Syntax error!")) {
    cursor.need();
  }
}

// UPDATE name SET [( column = value [,] ... )] ... ;  Parsed only: changes
// nothing. A column not followed by "=" gets "Syntax error! 2" and reading
// goes on; the ")" of the list and what follows it are returned unread.
void readUpdate(TokenCursor& cursor) {
  if (!cursor.terminated() || !cursor.need()) {
    return;
  }
  cursor.skip();  // the table name
  if (!cursor.expect("SET", "Syntax error! 1") || !cursor.need()) {
    return;
  }
  // Without a "(" the assignments are not read.
  if (!cursor.firstIs("(")) {
    return;
  }
  cursor.skip();
  while (true) {
    if (!cursor.need()) {
      return;
    }
    if (cursor.firstIs(")")) {
      return;
    }
    cursor.skip();  // the column name
    if (!cursor.need()) {
      return;
    }
    if (cursor.firstIs("=")) {
      cursor.skip();
      if (!cursor.need()) {
        return;
      }
      cursor.skip();  // the value
    } else {
      syntaxError("Syntax error! 2");
    }
    cursor.skipIf(",");
  }
}

}  // namespace

TokenList deleteCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  TokenCursor cursor(tokens);
  readDelete(cursor);
  return restAfter(std::move(tokens), cursor.read());
}

TokenList updateCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  TokenCursor cursor(tokens);
  readUpdate(cursor);
  return restAfter(std::move(tokens), cursor.read());
}

}  // namespace v2
}  // namespace dbshell
