#pragma once

#include "language/TokenList.h"

class DBEngine;

// The handlers of the short statements SHOW, EXIT, OPEN, SAVE and CLOSE: each
// takes the tokens after its command word (ending with ";") and returns the
// tokens it leaves.
TokenList showCMD(TokenList tokens, DBEngine& engine);
// Ends the run with status 0; does not return.
TokenList exitCMD(TokenList tokens, DBEngine& engine);
TokenList openCMD(TokenList tokens, DBEngine& engine);
TokenList saveCMD(TokenList tokens, DBEngine& engine);
TokenList closeCMD(TokenList tokens, DBEngine& engine);
