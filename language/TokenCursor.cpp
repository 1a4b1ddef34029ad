/*
 * Prints handlers' syntax errors and drops the tokens they read through a cursor.
 */
#include "language/TokenCursor.h"

#include <iostream>

namespace dbshell {
inline namespace v2 {
namespace internal {

void syntaxError(const char* message) { std::cout << message << '\n'; }

TokenList restAfter(TokenList tokens, size_t read) {
  for (size_t i = 0; i < read; ++i) {
    // Only advances the head index, so no string is moved.
    tokens.popFront();
  }
  return tokens;
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
