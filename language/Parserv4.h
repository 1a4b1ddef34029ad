#pragma once

// The command language, as users include it: the token list and tokenizer,
// the parse records, the statement handlers and the dispatcher. Each statement
// handler takes the tokens after its command word (ending with ";"), removes
// what it reads from the front and returns the rest.

#include "engine/DBEngine.h"
#include "language/CreateStatement.h"
#include "language/Dispatcher.h"
#include "language/InsertStatement.h"
#include "language/ParseRecords.h"
#include "language/ShortStatements.h"
#include "language/TokenList.h"
#include "language/UpdateDeleteStatements.h"
