#include "language/ShortStatements.h"

#include "engine/DBEngine.h"
#include "language/ParseRecords.h"
#include "language/TokenCursor.h"

// SHOW name ;  Prints the first table of that name; no such table ends the run.
TokenList showCMD(TokenList tokens, DBEngine& engine) {
  if (tokens.size() > 3) {
    syntaxError("Syntax error!");
  }
  PRelation relation(tokens.front());
  engine.getTableFromName(relation.getName()).display();
  return tokens;
}

// EXIT ;  Ends the run with status 0, whatever follows the command word.
// Takes its tokens by value, unread, because every handler shares one type.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
TokenList exitCMD(TokenList tokens, DBEngine& engine) {
  (void)tokens;
  engine.endRun(0);
}

// OPEN name ;  Accepted and parsed; changes nothing.
TokenList openCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  if (tokens.size() > 2) {
    syntaxError("Syntax error!");
  }
  PRelation relation(tokens.front());
  return tokens;
}

// SAVE name ;  Writes the command log to name.txt.
TokenList saveCMD(TokenList tokens, DBEngine& engine) {
  if (tokens.size() > 2) {
    syntaxError("Syntax error!");
  }
  engine.save(tokens.front());
  tokens.popFront();
  return tokens;
}

// CLOSE name ;  Accepted and parsed; changes nothing.
TokenList closeCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  if (tokens.size() > 3) {
    syntaxError("Syntax error!");
  }
  PRelation relation(tokens.front());
  return tokens;
}
