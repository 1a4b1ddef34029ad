#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "../storage/Export.h"
#include "CommandTable.h"
#include "InsertStatement.h"
#include "TokenList.h"

namespace dbshell {
inline namespace v2 {

class DBEngine;

// Logs the line in the engine's command log, tokenizes it and dispatches it.
// Out of memory, a column full or an exception of the exit handler: as
// LineParser::parse.
DBSHELL_EXPORT void parse(std::string line, DBEngine& engine);
// Checks the final ";" and runs the handler of each command word in turn.
DBSHELL_EXPORT void par_line(TokenList tokens, DBEngine& engine);

// A LineParser does what parse does, for one line after another: it keeps the
// token views and INSERT's scratch from line to line, so that the shell's
// INSERT path allocates nothing in the steady state. The command loop holds
// one for the run.
class DBSHELL_EXPORT LineParser {
 public:
  // Logs, tokenizes and dispatches the line as one statement of the engine
  // (DBEngine::beginStatement), as parse(line, engine) does. Out of memory
  // (std::bad_alloc) or a column full (std::length_error): rolls the
  // statement back, so that the catalogue and the log are as before the
  // line, and rethrows. Any other exception, as an exit handler's that ends
  // the run, passes with the statement open and the line logged: the caller
  // may roll it back (DBEngine::rollbackStatement); the next line commits it.
  void parse(std::string_view line, DBEngine& engine);

 private:
  std::vector<std::string_view> tokens_;
  dbshell::internal::InsertScratch insert_;
};

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::LineParser;
using dbshell::par_line;
using dbshell::parse;
#endif
