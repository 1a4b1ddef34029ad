#pragma once

#include "../storage/Export.h"
#include "TokenList.h"

namespace dbshell {
inline namespace v2 {

class DBEngine;

// Take the tokens after UPDATE or DELETE (ending with ";"), remove what they
// read from the front and return the rest.
DBSHELL_EXPORT TokenList deleteCMD(TokenList tokens, DBEngine& engine);
DBSHELL_EXPORT TokenList updateCMD(TokenList tokens, DBEngine& engine);

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::deleteCMD;
using dbshell::updateCMD;
#endif
