#pragma once

#include "language/TokenList.h"

class DBEngine;

// Takes the tokens after INSERT (ending with ";"), removes what it reads from
// the front and returns the rest.
TokenList insertCMD(TokenList tokens, DBEngine& engine);
