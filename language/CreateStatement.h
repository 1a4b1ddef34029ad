#pragma once

#include "language/TokenList.h"

class DBEngine;

// Takes the tokens after CREATE (ending with ";"), removes what it reads from
// the front and returns the rest.
TokenList createCMD(TokenList tokens, DBEngine& engine);
