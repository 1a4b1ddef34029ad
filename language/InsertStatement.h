#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../storage/Export.h"
#include "TokenList.h"

namespace dbshell {
inline namespace v2 {

class DBEngine;

// Takes the tokens after INSERT (ending with ";"), removes what it reads from
// the front and returns the rest.
DBSHELL_EXPORT TokenList insertCMD(TokenList tokens, DBEngine& engine);

namespace internal {

// What INSERT keeps from one statement to the next, so that in the steady
// state it allocates nothing: the table name and the values read, as views
// over the tokens, and the catalogue position of the table that the line
// put them into (the first of its name), or -1 when it inserted nothing.
struct InsertScratch {
  std::string tableName;
  std::vector<std::string_view> values;
  int insertedInto = -1;
};

// Runs INSERT on the views of the tokens after the command word (ending with
// ";"), as insertCMD does on a TokenList, and returns how many tokens it
// removed from the front; insertCMD returns the tokens after those.
size_t insertFromViews(std::span<const std::string_view> tokens, DBEngine& engine,
                       InsertScratch& scratch);

}  // namespace internal

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::insertCMD;
#endif
