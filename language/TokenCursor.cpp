#include "language/TokenCursor.h"

#include <iostream>

void syntaxError(const char* message) { std::cout << message << '\n'; }

bool TokenCursor::need(int count) {
  if (tokens_.size() >= count) {
    return true;
  }
  std::cout << kEndsTooSoon << '\n';
  return false;
}
