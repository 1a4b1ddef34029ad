// The command language: the tokenizer, the statement handlers and the
// dispatcher that routes one line's tokens to the handlers of its command words.
#include "language/Parserv4.h"

#include <iostream>
#include <utility>

namespace {

// The whitespace of stream extraction in the C locale.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void syntaxError(const char* message) { std::cout << message << '\n'; }

}  // namespace

// Token lists and tokenizer

TokenList& TokenList::operator=(const TokenList& other) {
  if (this != &other) {
    tokens_.assign(other.begin(), other.end());
    head_ = 0;
  }
  return *this;
}

TokenList tokenize(const std::string& line) {
  std::vector<std::string> tokens;
  const size_t n = line.size();
  size_t i = 0;
  while (true) {
    while (i < n && isSpace(line[i])) {
      ++i;
    }
    if (i == n) {
      break;
    }
    size_t start = i;
    while (i < n && !isSpace(line[i])) {
      ++i;
    }
    tokens.emplace_back(line, start, i - start);
  }
  std::ostream& out = std::cout;
  out << "TokenList: ";
  for (const std::string& token : tokens) {
    out << token << "  ";
  }
  out << '\n';
  return TokenList(std::move(tokens));
}

void displayTokenList(const TokenList& tokens) {
  std::ostream& out = std::cout;
  out << "TokenList: \n";
  for (const std::string& token : tokens) {
    out << token << '\n';
  }
}

// Parse records

void PComparison::setPComparison(std::string first, std::string op, std::string second) {
  left_.setPOperand(std::move(first));
  op_.setPOp(std::move(op));
  right_.setPOperand(std::move(second));
}

// Statement handlers

// INSERT INTO name VALUES FROM ( value [,] ... ) ;
TokenList insertCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  return tokens;
}

// CREATE TABLE name ( column type [, column type] ... ) [PRIMARY KEY ( name [, name] ... )] ;
TokenList createCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  return tokens;
}

// DELETE FROM name ;
TokenList deleteCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  return tokens;
}

// UPDATE name SET ( column = value [,] ... ) ;
TokenList updateCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  return tokens;
}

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

// Dispatcher

namespace {

using Handler = TokenList (*)(TokenList, DBEngine&);

struct Command {
  const char* word;
  Handler handler;
  bool printsRemainder;  // the dispatcher lists the tokens the handler returns
};

// In the order in which the dispatcher tests them.
constexpr Command kCommands[] = {
    {"INSERT", insertCMD, true}, {"CREATE", createCMD, true}, {"DELETE", deleteCMD, true},
    {"UPDATE", updateCMD, true}, {"SHOW", showCMD, false},    {"EXIT", exitCMD, false},
    {"OPEN", openCMD, false},    {"SAVE", saveCMD, false},    {"CLOSE", closeCMD, false},
};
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

}  // namespace

void par_line(TokenList tokens, DBEngine& engine) {
  if (tokens.empty()) {
    return;
  }
  if (tokens.back() != ";") {
    std::cout << "ERROR! missing semicolon \n";
    return;
  }
  // Each command word is tested once, in order, against the current first
  // token; after a match the following token is tested by the later words.
  for (size_t i = 0; i < kCommandCount; ++i) {
    const Command& command = kCommands[i];
    if (tokens.front() != command.word) {
      continue;
    }
    std::cout << "\nPassing the following arguments to dbEngine: \nCommand: " << command.word
              << '\n';
    tokens.popFront();
    // The final ";" is never a command word, so the list is not empty here.
    const bool chained = isLaterCommand(tokens.front(), i);
    TokenList rest =
        chained ? command.handler(tokens, engine) : command.handler(std::move(tokens), engine);
    if (command.printsRemainder) {
      std::cout << "arguments: \n";
      displayTokenList(rest);
    }
    if (!chained) {
      return;
    }
  }
}

void parse(std::string line, DBEngine& engine) {
  engine.storeCommands(line);
  par_line(tokenize(line), engine);
}
