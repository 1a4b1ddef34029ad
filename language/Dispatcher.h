#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "../storage/Export.h"
#include "CommandTable.h"
#include "InsertStatement.h"
#include "TokenList.h"

class DBEngine;

// Logs the line in the engine's command log, tokenizes it and dispatches it.
// Out of memory: as LineParser::parse.
DBSHELL_EXPORT void parse(std::string line, DBEngine& engine);
// Checks the final ";" and runs the handler of each command word in turn.
DBSHELL_EXPORT void par_line(TokenList tokens, DBEngine& engine);

// A LineParser does what parse does, for one line after another: it keeps the
// token views and INSERT's scratch from line to line, so that the shell's
// INSERT path allocates nothing in the steady state. The command loop holds
// one for the run.
class DBSHELL_EXPORT LineParser {
 public:
  // Logs, tokenizes and dispatches the line, as parse(line, engine) does.
  // Out of memory: throws std::bad_alloc, and the catalogue and the log are
  // as before the line.
  void parse(const std::string& line, DBEngine& engine);

 private:
  std::vector<std::string_view> tokens_;
  dbshell::internal::InsertScratch insert_;
};
