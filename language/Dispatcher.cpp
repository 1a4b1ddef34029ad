// The dispatcher: routes one line's tokens to the handlers of its command words.
#include "language/Dispatcher.h"

#include <cstddef>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "engine/DBEngine.h"
#include "language/CreateStatement.h"
#include "language/ShortStatements.h"
#include "language/TokenViews.h"
#include "language/UpdateDeleteStatements.h"

namespace {

using Handler = TokenList (*)(TokenList, DBEngine&);

struct Command {
  std::string_view word;
  Handler handler;       // null for INSERT, which reads the token views in place
  bool printsRemainder;  // the dispatcher lists the tokens the handler returns
  std::string_view banner;
};

#define BANNER(word) "\nPassing the following arguments to dbEngine: \nCommand: " word "\n"

// In the order in which the dispatcher tests them.
constexpr Command kCommands[] = {
    {"INSERT", nullptr, true, BANNER("INSERT")},   {"CREATE", createCMD, true, BANNER("CREATE")},
    {"DELETE", deleteCMD, true, BANNER("DELETE")}, {"UPDATE", updateCMD, true, BANNER("UPDATE")},
    {"SHOW", showCMD, false, BANNER("SHOW")},      {"EXIT", exitCMD, false, BANNER("EXIT")},
    {"OPEN", openCMD, false, BANNER("OPEN")},      {"SAVE", saveCMD, false, BANNER("SAVE")},
    {"CLOSE", closeCMD, false, BANNER("CLOSE")},
};
#undef BANNER

// Runs one handler on the tokens after its command word and, for the
// statements that have one, lists what it returns.
void run(const Command& command, std::span<const std::string_view> tokens, DBEngine& engine,
         InsertScratch& insert) {
  if (command.handler == nullptr) {
    const size_t read = insertFromViews(tokens, engine, insert);
    writeOut("arguments: \n");
    writeTokenListing(tokens.subspan(read));
    return;
  }
  TokenList list;
  for (const std::string_view token : tokens) {
    list.pushBack(std::string(token));
  }
  TokenList rest = command.handler(std::move(list), engine);
  if (command.printsRemainder) {
    // The listing displayTokenList prints, written without building a
    // string: after a statement that changed the catalogue nothing may run
    // out of memory.
    writeOut("arguments: \nTokenList: \n");
    for (const std::string& token : rest) {
      writeOut(token);
      writeOut("\n");
    }
  }
}

// The dispatcher over the views of a line's tokens.
void dispatch(std::span<const std::string_view> tokens, DBEngine& engine, InsertScratch& insert) {
  if (tokens.empty()) {
    return;
  }
  if (tokens.back() != ";") {
    writeOut("ERROR! missing semicolon \n");
    return;
  }
  // Each command word is tested once, in order, against the current first
  // token; after a match the following token is tested by the later words.
  // The final ";" is never a command word, so tokens remain after a match.
  size_t first = 0;
  for (const Command& command : kCommands) {
    if (tokens[first] != command.word) {
      continue;
    }
    writeOut(command.banner);
    ++first;
    run(command, tokens.subspan(first), engine, insert);
  }
}

}  // namespace

// The interface takes the list by value; the dispatcher reads it in place.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void par_line(TokenList tokens, DBEngine& engine) {
  const TokenViews views(tokens.begin(), tokens.end());
  InsertScratch insert;
  dispatch(views, engine, insert);
}

// The interface takes the line by value; the log and the tokenizer only read it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void parse(std::string line, DBEngine& engine) { LineParser().parse(line, engine); }

void LineParser::parse(const std::string& line, DBEngine& engine) {
  engine.storeCommands(line);
  try {
    tokenizeViews(line, tokens_);
    dispatch(tokens_, engine, insert_);
  } catch (const std::bad_alloc&) {
    // The statement that ran out of memory changed no table; its line leaves
    // the log too.
    engine.dropLastCommand();
    throw;
  }
}
