#pragma once

#include "../storage/Export.h"
#include "TokenList.h"

class DBEngine;

// Takes the tokens after CREATE (ending with ";"), removes what it reads from
// the front and returns the rest.
DBSHELL_EXPORT TokenList createCMD(TokenList tokens, DBEngine& engine);
