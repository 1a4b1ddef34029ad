#pragma once

#include <string>
#include <utility>

#include "TokenList.h"

// The message of a statement that ends before its handler has read what it
// needs. Nothing of such a statement is applied.
inline constexpr const char* kEndsTooSoon = "Syntax error! the statement ends too soon.";

// Prints a handler's syntax error message on a line of its own.
void syntaxError(const char* message);

// Reads a handler's tokens from the front of its list. Every step that looks
// at a token first checks, through need(), that it is there; when it is not,
// need() prints kEndsTooSoon and the handler returns what is left.
class TokenCursor {
 public:
  explicit TokenCursor(TokenList tokens) : tokens_(std::move(tokens)) {}

  // Returns whether at least `count` tokens are left; prints kEndsTooSoon when not.
  bool need(int count = 1);
  // REQUIRES: need() or need(2) succeeded since the last removal.
  const std::string& first() const { return tokens_.front(); }
  const std::string& second() const { return tokens_[1]; }
  bool firstIs(const char* word) const { return tokens_.front() == word; }
  void skip() { tokens_.popFront(); }
  std::string take() {
    std::string token = tokens_.front();
    tokens_.popFront();
    return token;
  }
  // Removes the first token when there is one and it is `word`.
  void skipIf(const char* word) {
    if (!tokens_.empty() && tokens_.front() == word) {
      tokens_.popFront();
    }
  }
  // Removes the first token when it is `word`. Otherwise removes nothing and
  // returns false, after kEndsTooSoon when no token is left or `message`
  // (through syntaxError) when the token is another.
  bool expect(const char* word, const char* message);
  // Removes the first token into `token`. None left: prints kEndsTooSoon,
  // returns false.
  bool takeInto(std::string& token);
  // Hands back the tokens not yet removed.
  TokenList rest() { return std::move(tokens_); }

 private:
  TokenList tokens_;
};
