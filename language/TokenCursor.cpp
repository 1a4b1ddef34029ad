#include "language/TokenCursor.h"

#include <iostream>

namespace dbshell::inline v2::internal {

void syntaxError(const char* message) { std::cout << message << '\n'; }

TokenList restAfter(TokenList tokens, size_t read) {
  for (size_t i = 0; i < read; ++i) {
    tokens.popFront();
  }
  return tokens;
}

}  // namespace dbshell::inline v2::internal
