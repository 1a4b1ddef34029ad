#pragma once

#include <cstddef>
#include <iostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "TokenCursor.h"

// The shell's line path works on the tokens of a line as views over it, kept
// in storage that the caller reuses from line to line, and writes straight
// into std::cout's stream buffer, past the stream's formatting layers; what
// goes through std::cout stays in order with it. The results are those of
// tokenize, par_line and the TokenList handlers, byte for byte.

using TokenViews = std::vector<std::string_view>;

// Writes `text` into std::cout's stream buffer.
inline void writeOut(std::string_view text) {
  if (std::streambuf* out = std::cout.rdbuf()) {
    out->sputn(text.data(), static_cast<std::streamsize>(text.size()));
  }
}

// Splits `line` at whitespace as tokenize does, into views over the line in
// `tokens` (emptied first), and writes the same echo line as it goes.
void tokenizeViews(std::string_view line, TokenViews& tokens);
// Prints the listing displayTokenList prints for these tokens.
void writeTokenListing(std::span<const std::string_view> tokens);

// Reads a statement's token views from the front, as TokenCursor reads a
// TokenList: need() checks that the tokens are there and, when they are
// not, prints kEndsTooSoon.
class ViewCursor {
 public:
  explicit ViewCursor(std::span<const std::string_view> tokens) : tokens_(tokens) {}

  // Returns whether at least `count` tokens are left; prints kEndsTooSoon when not.
  bool need(size_t count = 1) {
    if (tokens_.size() - read_ >= count) {
      return true;
    }
    writeOut(kEndsTooSoon);
    writeOut("\n");
    return false;
  }
  // REQUIRES: need() or need(2) succeeded since the last removal.
  std::string_view first() const { return tokens_[read_]; }
  std::string_view second() const { return tokens_[read_ + 1]; }
  bool firstIs(std::string_view word) const { return tokens_[read_] == word; }
  void skip() { ++read_; }
  // Removes the first token when there is one and it is `word`.
  void skipIf(std::string_view word) {
    if (read_ < tokens_.size() && tokens_[read_] == word) {
      ++read_;
    }
  }
  // How many tokens have been removed from the front.
  size_t read() const { return read_; }

 private:
  std::span<const std::string_view> tokens_;
  size_t read_ = 0;
};
