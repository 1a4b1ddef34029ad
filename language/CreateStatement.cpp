#include "language/CreateStatement.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/DBEngine.h"
#include "language/ParseRecords.h"
#include "language/TokenCursor.h"

namespace dbshell {
inline namespace v2 {

using dbshell::internal::restAfter;
using dbshell::internal::TokenCursor;

namespace {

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

// CREATE TABLE name ( column type [[,] column type] ... ) [PRIMARY KEY ( name [[,] name] ... )] ;
// A type is "INTEGER" or a type text with a length, such as "VARCHAR(20)".
// The whole statement is read before the table is created, so a statement
// with an error creates nothing.
void readCreate(TokenCursor& cursor, DBEngine& engine) {
  std::string name;
  if (!cursor.terminated() || !cursor.expect("TABLE", "Syntax error! 1") ||
      !cursor.takeInto(name) || !cursor.expect("(", "Syntax error! 2")) {
    return;
  }
  PRelation relation;
  relation.setPRelation(std::move(name));

  std::vector<PAttribute> declarations;
  while (true) {
    if (!cursor.need()) {
      return;
    }
    if (cursor.firstIs(")")) {
      break;
    }
    PAttribute declaration;
    cursor.skipIf(",");
    // Once begun, a declaration takes two tokens, whatever they are.
    if (!cursor.need(2)) {
      return;
    }
    declaration.setPAttributeName(cursor.take());
    const std::string type = cursor.take();
    if (type == "INTEGER") {
      declaration.setPAttributeType(type);
    } else {
      const std::optional<int> length = readLength(type);
      if (!length) {
        std::cout << "Syntax error! no length can be read from the type \"" << type << "\".\n";
        return;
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
    return;
  }
  if (cursor.firstIs("PRIMARY")) {
    if (!cursor.need(2)) {
      return;
    }
    if (cursor.second() == "KEY") {
      cursor.skip();
      cursor.skip();
      if (!cursor.need()) {
        return;
      }
      if (cursor.firstIs("(")) {
        while (true) {
          if (!cursor.need()) {
            return;
          }
          if (cursor.firstIs(")")) {
            break;
          }
          cursor.skipIf(",");
          if (!cursor.need()) {
            return;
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
}

}  // namespace

TokenList createCMD(TokenList tokens, DBEngine& engine) {
  TokenCursor cursor(tokens);
  readCreate(cursor, engine);
  return restAfter(std::move(tokens), cursor.read());
}

}  // namespace v2
}  // namespace dbshell
