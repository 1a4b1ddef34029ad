#pragma once

#include <string>

#include "language/TokenList.h"

class DBEngine;

// Logs the line in the engine's command log, tokenizes it and dispatches it.
void parse(std::string line, DBEngine& engine);
// Checks the final ";" and runs the handler of each command word in turn.
void par_line(TokenList tokens, DBEngine& engine);
