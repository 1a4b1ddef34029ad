#pragma once

#include "../storage/Export.h"
#include "TokenList.h"

namespace dbshell {
inline namespace v2 {

class DBEngine;

// Takes the tokens after CREATE (ending with ";"), removes what it reads from
// the front and returns the rest.
DBSHELL_EXPORT TokenList createCMD(TokenList tokens, DBEngine& engine);

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::createCMD;
#endif
