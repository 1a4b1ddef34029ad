#pragma once

// The command language, as users include it: the token list and tokenizer,
// the parse records, the statement handlers and the dispatcher. Each statement
// handler takes the tokens after its command word (ending with ";"), removes
// what it reads from the front and returns the rest.

#include "../engine/DBEngine.h"
#include "CreateStatement.h"
#include "Dispatcher.h"
#include "InsertStatement.h"
#include "ParseRecords.h"
#include "ShortStatements.h"
#include "TokenList.h"
#include "UpdateDeleteStatements.h"
