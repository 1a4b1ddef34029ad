#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../storage/Export.h"

namespace dbshell {
inline namespace v2 {

// A TokenList holds the whitespace-separated tokens of one line, in order.
// Statement handlers consume it from the front, so removing the first token
// is constant time; a copy holds only the tokens not yet removed.
class DBSHELL_EXPORT TokenList {
 public:
  TokenList() = default;
  TokenList(std::initializer_list<std::string> tokens) : tokens_(tokens) {}
  explicit TokenList(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}
  TokenList(const TokenList& other) : tokens_(other.begin(), other.end()) {}
  TokenList& operator=(const TokenList& other);
  // A list moved from is empty and takes tokens as a new one does.
  TokenList(TokenList&& other) noexcept
      : tokens_(std::move(other.tokens_)), head_(std::exchange(other.head_, 0)) {
    other.tokens_.clear();
  }
  TokenList& operator=(TokenList&& other) noexcept {
    if (this != &other) {
      tokens_ = std::move(other.tokens_);
      head_ = std::exchange(other.head_, 0);
      other.tokens_.clear();
    }
    return *this;
  }

  bool empty() const { return head_ == tokens_.size(); }
  int size() const { return static_cast<int>(tokens_.size() - head_); }
  // REQUIRES: !empty() for front, back and popFront; 0 <= index < size().
  const std::string& front() const { return tokens_[head_]; }
  const std::string& back() const { return tokens_.back(); }
  const std::string& operator[](int index) const {
    return tokens_[head_ + static_cast<size_t>(index)];
  }
  void popFront() { ++head_; }
  void pushBack(std::string token) { tokens_.push_back(std::move(token)); }

  std::vector<std::string>::const_iterator begin() const {
    return tokens_.begin() + static_cast<std::ptrdiff_t>(head_);
  }
  std::vector<std::string>::const_iterator end() const { return tokens_.end(); }
  std::vector<std::string> toVector() const { return {begin(), end()}; }

  friend bool operator==(const TokenList& a, const TokenList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  std::vector<std::string> tokens_;
  size_t head_ = 0;
};

// Splits the line into tokens and prints the echo line "TokenList: t1  t2  ".
DBSHELL_EXPORT TokenList tokenize(const std::string& line);
// Prints "TokenList: " and then each token on a line of its own.
DBSHELL_EXPORT void displayTokenList(const TokenList& tokens);

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::displayTokenList;
using dbshell::tokenize;
using dbshell::TokenList;
#endif
