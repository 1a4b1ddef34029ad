#include "language/ShortStatements.h"

#include <utility>

#include "engine/DBEngine.h"
#include "language/ParseRecords.h"
#include "language/TokenCursor.h"

namespace dbshell {
inline namespace v2 {

using dbshell::internal::syntaxError;
using dbshell::internal::TokenCursor;

namespace {

// Returns whether the statement ends with ";"; prints kEndsTooSoon when not.
bool terminated(const TokenList& tokens) { return TokenCursor(tokens).terminated(); }

// Prints "Syntax error!" when the statement holds more than `most` tokens.
void checkCount(const TokenList& tokens, int most) {
  if (tokens.size() > most) {
    syntaxError("Syntax error!");
  }
}

// The statements that are accepted and parsed but change nothing.
TokenList parseOnly(TokenList tokens, int most) {
  if (terminated(tokens)) {
    checkCount(tokens, most);
  }
  return tokens;
}

}  // namespace

// SHOW name ;  Prints the first table of that name; no such table ends the run.
TokenList showCMD(TokenList tokens, DBEngine& engine) {
  if (!terminated(tokens)) {
    return tokens;
  }
  checkCount(tokens, 3);
  PRelation relation(tokens.front());
  engine.getTableFromName(relation.getName()).display();
  return tokens;
}

// EXIT ;  Ends the run with status 0, whatever stands between the command
// word and the ";". Takes its tokens by value because every handler shares
// one type.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
TokenList exitCMD(TokenList tokens, DBEngine& engine) {
  if (terminated(tokens)) {
    engine.endRun(0);
  }
  return tokens;
}

// OPEN name ;  Accepted and parsed; changes nothing.
TokenList openCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  return parseOnly(std::move(tokens), 2);
}

// SAVE name ;  Writes the command log to name.txt.
TokenList saveCMD(TokenList tokens, DBEngine& engine) {
  if (!terminated(tokens)) {
    return tokens;
  }
  checkCount(tokens, 2);
  engine.save(tokens.front());
  tokens.popFront();
  return tokens;
}

// CLOSE name ;  Accepted and parsed; changes nothing.
TokenList closeCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  return parseOnly(std::move(tokens), 3);
}

}  // namespace v2
}  // namespace dbshell
