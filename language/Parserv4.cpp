// The command language: the tokenizer, the statement handlers and the
// dispatcher that routes one line's tokens to the handlers of its command words.
#include "language/Parserv4.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The whitespace of stream extraction in the C locale: blank, and tab, line
// feed, vertical tab, form feed and carriage return, which stand together.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void syntaxError(const char* message) { std::cout << message << '\n'; }

// Writes text to standard output in one call.
void write(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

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
  tokens.reserve(16);
  // The echo line is built whole and written once: a script of a million
  // lines spends its time here, not in per-token stream calls.
  std::string echo = "TokenList: ";
  echo.reserve(echo.size() + line.size() * 2 + 1);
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
    echo.append(line, start, i - start);
    echo += "  ";
  }
  echo += '\n';
  write(echo);
  return TokenList(std::move(tokens));
}

void displayTokenList(const TokenList& tokens) {
  std::string listing = "TokenList: \n";
  for (const std::string& token : tokens) {
    listing += token;
    listing += '\n';
  }
  write(listing);
}

// Token cursor

namespace {

// The message of a statement that ends before its handler has read what it
// needs. Nothing of such a statement is applied.
constexpr const char* kEndsTooSoon = "Syntax error! the statement ends too soon.";

// Reads a handler's tokens from the front of its list. Every step that looks
// at a token first checks, through need(), that it is there; when it is not,
// need() prints kEndsTooSoon and the handler returns what is left.
class TokenCursor {
 public:
  explicit TokenCursor(TokenList tokens) : tokens_(std::move(tokens)) {}

  // Returns whether at least `count` tokens are left; prints kEndsTooSoon when not.
  bool need(int count = 1) {
    if (tokens_.size() >= count) {
      return true;
    }
    std::cout << kEndsTooSoon << '\n';
    return false;
  }
  // REQUIRES: need() or need(2) succeeded since the last removal.
  const std::string& first() const { return tokens_.front(); }
  const std::string& second() const { return tokens_[1]; }
  bool firstIs(const char* word) const { return tokens_.front() == word; }
  void skip() { tokens_.popFront(); }
  std::string take() {
    std::string token = tokens_.front();
    tokens_.popFront();
    return token;
  }
  // Removes the first token when there is one and it is `word`.
  void skipIf(const char* word) {
    if (!tokens_.empty() && tokens_.front() == word) {
      tokens_.popFront();
    }
  }
  // Hands back the tokens not yet removed.
  TokenList rest() { return std::move(tokens_); }

 private:
  TokenList tokens_;
};

// The declared length in a type token such as "VARCHAR(20)": a decimal
// integer with an optional sign, right after the first "(", up to the first
// character that is not a digit. None when the token has no "(", no digits
// follow it, or the number is outside the 32-bit signed range.
std::optional<int> readLength(const std::string& typeToken) {
  const size_t open = typeToken.find('(');
  if (open == std::string::npos) {
    return std::nullopt;
  }
  const char* first = typeToken.data() + open + 1;
  const char* last = typeToken.data() + typeToken.size();
  // from_chars takes a "-" but not a "+": skip the "+", and refuse "+-5".
  if (first < last && *first == '+') {
    ++first;
    if (first == last || *first < '0' || *first > '9') {
      return std::nullopt;
    }
  }
  int32_t length = 0;
  const auto [end, error] = std::from_chars(first, last, length);
  (void)end;
  if (error != std::errc()) {
    return std::nullopt;
  }
  return length;
}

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

// Parse records

void PComparison::setPComparison(std::string first, std::string op, std::string second) {
  left_.setPOperand(std::move(first));
  op_.setPOp(std::move(op));
  right_.setPOperand(std::move(second));
}

// Statement handlers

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

// CREATE TABLE name ( column type [[,] column type] ... ) [PRIMARY KEY ( name [[,] name] ... )] ;
// A type is "INTEGER" or a type text with a length, such as "VARCHAR(20)".
// The whole statement is read before the table is created, so a statement
// with an error creates nothing.
TokenList createCMD(TokenList tokens, DBEngine& engine) {
  TokenCursor cursor(std::move(tokens));
  if (!cursor.need()) {
    return cursor.rest();
  }
  if (!cursor.firstIs("TABLE")) {
    syntaxError("Syntax error! 1");
    return cursor.rest();
  }
  cursor.skip();
  if (!cursor.need()) {
    return cursor.rest();
  }
  PRelation relation;
  relation.setPRelation(cursor.take());
  if (!cursor.need()) {
    return cursor.rest();
  }
  if (!cursor.firstIs("(")) {
    syntaxError("Syntax error! 2");
    return cursor.rest();
  }
  cursor.skip();

  std::vector<PAttribute> declarations;
  while (true) {
    if (!cursor.need()) {
      return cursor.rest();
    }
    if (cursor.firstIs(")")) {
      break;
    }
    PAttribute declaration;
    cursor.skipIf(",");
    // Once begun, a declaration takes two tokens, whatever they are.
    if (!cursor.need(2)) {
      return cursor.rest();
    }
    declaration.setPAttributeName(cursor.take());
    const std::string type = cursor.take();
    if (type == "INTEGER") {
      declaration.setPAttributeType(type);
    } else {
      const std::optional<int> length = readLength(type);
      if (!length) {
        std::cout << "Syntax error! no length can be read from the type \"" << type << "\".\n";
        return cursor.rest();
      }
      declaration.setPAttributeType(type.substr(0, type.find('(')));
      declaration.setPAttributeSize(*length);
    }
    declarations.push_back(std::move(declaration));
  }
  cursor.skip();  // the ")" that ends the column list

  // The key list is read from its "(" on, and that "(" is matched against
  // the column names like a key name; its closing ")" is left in the list.
  if (!cursor.need()) {
    return cursor.rest();
  }
  if (cursor.firstIs("PRIMARY")) {
    if (!cursor.need(2)) {
      return cursor.rest();
    }
    if (cursor.second() == "KEY") {
      cursor.skip();
      cursor.skip();
      if (!cursor.need()) {
        return cursor.rest();
      }
      if (cursor.firstIs("(")) {
        while (true) {
          if (!cursor.need()) {
            return cursor.rest();
          }
          if (cursor.firstIs(")")) {
            break;
          }
          cursor.skipIf(",");
          if (!cursor.need()) {
            return cursor.rest();
          }
          const std::string key = cursor.take();
          for (PAttribute& declaration : declarations) {
            if (declaration.getPAttribute() == key) {
              declaration.setPAttributeKey();
            }
          }
        }
      }
    }
  }

  std::vector<Attribute> columns;
  columns.reserve(declarations.size());
  for (const PAttribute& declaration : declarations) {
    columns.emplace_back(declaration.getPAttribute(), declaration.getPAttributeType(),
                         declaration.getPAttributeKey(), declaration.getPAttributeSize());
  }
  engine.createTable(relation.getName(), std::move(columns));
  return cursor.rest();
}

// DELETE FROM name ... ;  Parsed only: the name is recorded, not removed, and
// what follows it (a WHERE clause, say) is returned unread. Changes nothing.
TokenList deleteCMD(TokenList tokens, DBEngine& engine) {
  (void)engine;
  TokenCursor cursor(std::move(tokens));
  if (!cursor.need()) {
    return cursor.rest();
  }
  if (!cursor.firstIs("FROM")) {
    syntaxError("Syntax error!");
    return cursor.rest();
  }
  cursor.skip();
  if (!cursor.need()) {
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
  if (!cursor.need()) {
    return cursor.rest();
  }
  PRelation relation(cursor.take());
  if (!cursor.need()) {
    return cursor.rest();
  }
  if (!cursor.firstIs("SET")) {
    syntaxError("Syntax error! 1");
    return cursor.rest();
  }
  cursor.skip();
  if (!cursor.need()) {
    return cursor.rest();
  }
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
      if (!cursor.need()) {
        return cursor.rest();
      }
      values.push_back(cursor.take());
    } else {
      syntaxError("Syntax error! 2");
    }
    cursor.skipIf(",");
  }
  return cursor.rest();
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

// Dispatcher

namespace {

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
