#pragma once

#include "language/TokenList.h"

class DBEngine;

// Take the tokens after UPDATE or DELETE (ending with ";"), remove what they
// read from the front and return the rest.
TokenList deleteCMD(TokenList tokens, DBEngine& engine);
TokenList updateCMD(TokenList tokens, DBEngine& engine);
