// The dispatcher: routes one line's tokens to the handlers of its command words.
#include "language/Dispatcher.h"

#include <cstddef>
#include <iostream>
#include <string_view>
#include <utility>

#include "engine/DBEngine.h"
#include "language/CreateStatement.h"
#include "language/InsertStatement.h"
#include "language/ShortStatements.h"
#include "language/UpdateDeleteStatements.h"

namespace {

// Writes text to standard output in one call.
void write(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

using Handler = TokenList (*)(TokenList, DBEngine&);

struct Command {
  std::string_view word;
  Handler handler;
  bool printsRemainder;  // the dispatcher lists the tokens the handler returns
  std::string_view banner;
};

#define BANNER(word) "\nPassing the following arguments to dbEngine: \nCommand: " word "\n"

// In the order in which the dispatcher tests them.
constexpr Command kCommands[] = {
    {"INSERT", insertCMD, true, BANNER("INSERT")}, {"CREATE", createCMD, true, BANNER("CREATE")},
    {"DELETE", deleteCMD, true, BANNER("DELETE")}, {"UPDATE", updateCMD, true, BANNER("UPDATE")},
    {"SHOW", showCMD, false, BANNER("SHOW")},      {"EXIT", exitCMD, false, BANNER("EXIT")},
    {"OPEN", openCMD, false, BANNER("OPEN")},      {"SAVE", saveCMD, false, BANNER("SAVE")},
    {"CLOSE", closeCMD, false, BANNER("CLOSE")},
};
#undef BANNER
constexpr size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

// Whether `token` is one of the command words tested after position `after`.
bool isLaterCommand(const std::string& token, size_t after) {
  for (size_t j = after + 1; j < kCommandCount; ++j) {
    if (token == kCommands[j].word) {
      return true;
    }
  }
  return false;
}

// Runs one handler on the tokens after its command word and, for the
// statements that have one, lists what it returns.
void run(const Command& command, TokenList tokens, DBEngine& engine) {
  TokenList rest = command.handler(std::move(tokens), engine);
  if (command.printsRemainder) {
    write("arguments: \n");
    displayTokenList(rest);
  }
}

}  // namespace

void par_line(TokenList tokens, DBEngine& engine) {
  if (tokens.empty()) {
    return;
  }
  if (tokens.back() != ";") {
    write("ERROR! missing semicolon \n");
    return;
  }
  // Each command word is tested once, in order, against the current first
  // token; after a match the following token is tested by the later words.
  for (size_t i = 0; i < kCommandCount; ++i) {
    const Command& command = kCommands[i];
    if (tokens.front() != command.word) {
      continue;
    }
    write(command.banner);
    tokens.popFront();
    // The final ";" is never a command word, so the list is not empty here.
    // A handler followed by no later command word is the line's last and
    // takes the list itself; otherwise it gets a copy.
    if (!isLaterCommand(tokens.front(), i)) {
      run(command, std::move(tokens), engine);
      return;
    }
    run(command, tokens, engine);
  }
}

// The interface takes the line by value; the log and the tokenizer only read it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void parse(std::string line, DBEngine& engine) {
  engine.storeCommands(line);
  par_line(tokenize(line), engine);
}
