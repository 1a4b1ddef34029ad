#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "TokenList.h"
#include "TokenViews.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

// The message of a statement that ends before its handler has read what it
// needs. Nothing of such a statement is applied.
inline constexpr const char* kEndsTooSoon = "Syntax error! the statement ends too soon.";

// Prints a handler's syntax error message on a line of its own.
void syntaxError(const char* message);

// Reads a handler's tokens from the front: the strings of a TokenList, or
// views over the line (the shell's INSERT). Every step that looks at a token
// first checks, through need(), that it is there; when it is not, need()
// prints kEndsTooSoon and the handler stops. Nothing outside the tokens is
// ever read; the tokens must outlive the cursor.
template <class Token>
class BasicTokenCursor {
 public:
  explicit BasicTokenCursor(std::span<const Token> tokens) : tokens_(tokens) {}

  // Returns whether the tokens end with ";", as every statement's do; prints
  // kEndsTooSoon when not. Handlers check it before they read.
  bool terminated() const {
    if (!tokens_.empty() && sameToken(tokens_.back(), ";")) {
      return true;
    }
    syntaxError(kEndsTooSoon);
    return false;
  }
  // Returns whether at least `count` tokens are left; prints kEndsTooSoon when not.
  bool need(size_t count = 1) const {
    if (tokens_.size() - read_ >= count) {
      return true;
    }
    syntaxError(kEndsTooSoon);
    return false;
  }
  // REQUIRES: need() or need(2) succeeded since the last removal.
  const Token& first() const { return tokens_[read_]; }
  const Token& second() const { return tokens_[read_ + 1]; }
  bool firstIs(std::string_view word) const { return sameToken(tokens_[read_], word); }
  void skip() { ++read_; }
  const Token& take() { return tokens_[read_++]; }
  // Removes the first token when there is one and it is `word`.
  void skipIf(std::string_view word) {
    if (read_ < tokens_.size() && sameToken(tokens_[read_], word)) {
      ++read_;
    }
  }
  // Removes the first token when it is `word`. Otherwise removes nothing and
  // returns false, after kEndsTooSoon when no token is left or `message`
  // (through syntaxError) when the token is another.
  bool expect(std::string_view word, const char* message) {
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
  // Removes the first token into `token`. None left: prints kEndsTooSoon,
  // returns false.
  bool takeInto(std::string& token) {
    if (!need()) {
      return false;
    }
    token = take();
    return true;
  }
  // How many tokens have been removed from the front.
  size_t read() const { return read_; }

 private:
  std::span<const Token> tokens_;
  size_t read_ = 0;
};

using TokenCursor = BasicTokenCursor<std::string>;
using ViewCursor = BasicTokenCursor<std::string_view>;

// Returns `tokens` without its first `read` tokens: what a handler that read
// them through a cursor hands back. REQUIRES: read <= tokens.size().
TokenList restAfter(TokenList tokens, size_t read);

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
