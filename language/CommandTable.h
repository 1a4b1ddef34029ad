#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "CreateStatement.h"
#include "ShortStatements.h"
#include "TokenList.h"
#include "UpdateDeleteStatements.h"

namespace dbshell {
inline namespace v2 {

class DBEngine;

namespace internal {

// The statements of the language, one entry each: its command word, its
// handler, whether the "arguments:" listing of the tokens it returns follows,
// and the words it takes next as completion follows them. The dispatcher, its
// banners and the shell's completion all read this one table.

using StatementHandler = TokenList (*)(TokenList, DBEngine&);

// One place after a statement's command word, as completion sees it.
struct Slot {
  enum class Kind {
    kKeyword,    // a fixed word, offered
    kSymbol,     // a fixed token such as "(", which must stand there but is not offered
    kTableName,  // the name of a table in the catalogue, offered
    kName,       // a new name or a value: anything stands there, nothing is offered
  };
  Kind kind;
  std::string_view word;  // the keyword or the symbol; empty for the others
};

// What completion offers past a statement's slots.
enum class Tail {
  kNone,
  // After the ")" that closes the column list: the words of kKeyClause, one
  // after the other, once.
  kKeyClause,
  // Until kListClose: a column of the table named in the statement's
  // kTableName slot after kListOpen, kListSeparator or a whole assignment
  // (column kAssignment value).
  kColumnAssignments,
};

struct Statement {
  std::string_view word;
  StatementHandler handler;  // null for INSERT, which the dispatcher runs on the token views
  bool listsRemainder;       // the dispatcher lists the tokens the handler returns
  std::span<const Slot> slots;
  Tail tail;
};

// The grammar's fixed tokens that completion follows past the slots.
inline constexpr std::string_view kListOpen = "(";
inline constexpr std::string_view kListClose = ")";
inline constexpr std::string_view kListSeparator = ",";
inline constexpr std::string_view kAssignment = "=";
inline constexpr std::array<std::string_view, 2> kKeyClause = {"PRIMARY", "KEY"};

// The places after each command word, as far as completion follows them.
// INSERT INTO name VALUES FROM ...
inline constexpr Slot kInsertSlots[] = {{Slot::Kind::kKeyword, "INTO"},
                                        {Slot::Kind::kTableName, {}},
                                        {Slot::Kind::kKeyword, "VALUES"},
                                        {Slot::Kind::kKeyword, "FROM"}};
// CREATE TABLE name ( columns ) PRIMARY KEY ( columns ) ;
inline constexpr Slot kCreateSlots[] = {
    {Slot::Kind::kKeyword, "TABLE"}, {Slot::Kind::kName, {}}, {Slot::Kind::kSymbol, kListOpen}};
// DELETE FROM name ;
inline constexpr Slot kDeleteSlots[] = {{Slot::Kind::kKeyword, "FROM"},
                                        {Slot::Kind::kTableName, {}}};
// UPDATE name SET ( column = value [,] column = value ... ) ;
inline constexpr Slot kUpdateSlots[] = {
    {Slot::Kind::kTableName, {}}, {Slot::Kind::kKeyword, "SET"}, {Slot::Kind::kSymbol, kListOpen}};
// SHOW name ;
inline constexpr Slot kShowSlots[] = {{Slot::Kind::kTableName, {}}};

// The statements in the order in which the dispatcher tests their words:
// after a match the next token is tested against the words after it, so the
// order decides which chains of words run.
inline constexpr std::array<Statement, 9> kStatements = {{
    {"INSERT", nullptr, true, kInsertSlots, Tail::kNone},
    {"CREATE", createCMD, true, kCreateSlots, Tail::kKeyClause},
    {"DELETE", deleteCMD, true, kDeleteSlots, Tail::kNone},
    {"UPDATE", updateCMD, true, kUpdateSlots, Tail::kColumnAssignments},
    {"SHOW", showCMD, false, kShowSlots, Tail::kNone},
    {"EXIT", exitCMD, false, {}, Tail::kNone},
    {"OPEN", openCMD, false, {}, Tail::kNone},
    {"SAVE", saveCMD, false, {}, Tail::kNone},
    {"CLOSE", closeCMD, false, {}, Tail::kNone},
}};

// The command words, in the order in which the dispatcher tests them.
inline constexpr std::array<std::string_view, kStatements.size()> kCommandWords = [] {
  std::array<std::string_view, kStatements.size()> words{};
  for (size_t i = 0; i < kStatements.size(); ++i) {
    words[i] = kStatements[i].word;
  }
  return words;
}();

// Whether the table is whole: command words distinct and not empty, every
// fixed slot with its word, and a table name for each statement whose
// completion offers that table's columns.
constexpr bool wellFormed() {
  for (size_t i = 0; i < kStatements.size(); ++i) {
    const Statement& statement = kStatements[i];
    if (statement.word.empty()) {
      return false;
    }
    for (size_t j = i + 1; j < kStatements.size(); ++j) {
      if (kStatements[j].word == statement.word) {
        return false;
      }
    }
    bool tableSlot = false;
    for (const Slot& slot : statement.slots) {
      const bool fixed = slot.kind == Slot::Kind::kKeyword || slot.kind == Slot::Kind::kSymbol;
      if (fixed == slot.word.empty()) {
        return false;
      }
      tableSlot = tableSlot || slot.kind == Slot::Kind::kTableName;
    }
    if (statement.tail == Tail::kColumnAssignments && !tableSlot) {
      return false;
    }
  }
  return true;
}
static_assert(wellFormed());

// The statement whose command word is `word`; null for none.
constexpr const Statement* findStatement(std::string_view word) {
  for (const Statement& statement : kStatements) {
    if (statement.word == word) {
      return &statement;
    }
  }
  return nullptr;
}

}  // namespace internal

}  // namespace v2
}  // namespace dbshell
