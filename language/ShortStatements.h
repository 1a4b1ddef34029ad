#pragma once

#include "../storage/Export.h"
#include "TokenList.h"

namespace dbshell {
inline namespace v2 {

class DBEngine;

// The handlers of the short statements SHOW, EXIT, OPEN, SAVE and CLOSE: each
// takes the tokens after its command word (ending with ";") and returns the
// tokens it leaves. A list that does not end with ";" gets "Syntax error! the
// statement ends too soon." and is returned unread.
DBSHELL_EXPORT TokenList showCMD(TokenList tokens, DBEngine& engine);
// Ends the run with status 0; returns only on a list that does not end with ";".
DBSHELL_EXPORT TokenList exitCMD(TokenList tokens, DBEngine& engine);
DBSHELL_EXPORT TokenList openCMD(TokenList tokens, DBEngine& engine);
DBSHELL_EXPORT TokenList saveCMD(TokenList tokens, DBEngine& engine);
DBSHELL_EXPORT TokenList closeCMD(TokenList tokens, DBEngine& engine);

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::closeCMD;
using dbshell::exitCMD;
using dbshell::openCMD;
using dbshell::saveCMD;
using dbshell::showCMD;
#endif
