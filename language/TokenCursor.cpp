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

bool TokenCursor::expect(const char* word, const char* message) {
  if (!need()) {
    return false;
  }
  if (!firstIs(word)) {
    syntaxError(message);
    return false;
  }
  skip();
  return true;
}

bool TokenCursor::takeInto(std::string& token) {
  if (!need()) {
    return false;
  }
  token = take();
  return true;
}
