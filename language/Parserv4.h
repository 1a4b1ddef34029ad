#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/DBEngine.h"

// A TokenList holds the whitespace-separated tokens of one line, in order.
// Statement handlers consume it from the front, so removing the first token
// is constant time; a copy holds only the tokens not yet removed.
class TokenList {
 public:
  TokenList() = default;
  TokenList(std::initializer_list<std::string> tokens) : tokens_(tokens) {}
  explicit TokenList(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}
  TokenList(const TokenList& other) : tokens_(other.begin(), other.end()) {}
  TokenList& operator=(const TokenList& other);
  TokenList(TokenList&&) noexcept = default;
  TokenList& operator=(TokenList&&) noexcept = default;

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

// Parse records: what the statement handlers read out of a statement before
// acting on it. The text "~" in a string field means "not set".

class PRelation {
 public:
  PRelation() = default;
  explicit PRelation(std::string name) : name_(std::move(name)) {}
  void setPRelation(std::string name) { name_ = std::move(name); }
  std::string getName() const { return name_; }

 private:
  std::string name_ = "~";
};

class PAttribute {
 public:
  PAttribute() = default;
  void setPAttributeName(std::string name) { name_ = std::move(name); }
  void setPAttributeType(std::string type) { type_ = std::move(type); }
  // Marks the column as a primary-key column; nothing clears the mark.
  void setPAttributeKey() { key_ = true; }
  void setPAttributeSize(int size) { size_ = size; }
  std::string getPAttribute() const { return name_; }
  std::string getPAttributeType() const { return type_; }
  bool getPAttributeKey() const { return key_; }
  int getPAttributeSize() const { return size_; }

 private:
  std::string name_ = "~";
  std::string type_ = "~";
  bool key_ = false;
  int size_ = 0;
};

class POperand {
 public:
  POperand() = default;
  void setPOperand(std::string text) { operand_ = std::move(text); }
  std::string getPOperand() const { return operand_; }

 private:
  std::string operand_ = "~";
};

class POp {
 public:
  POp() = default;
  void setPOp(std::string text) { op_ = std::move(text); }
  std::string getPOp() const { return op_; }

 private:
  std::string op_ = "~";
};

class PComparison {
 public:
  PComparison() = default;
  // `first` becomes the left operand, `op` the operator, `second` the right operand.
  void setPComparison(std::string first, std::string op, std::string second);

 private:
  POp op_;
  POperand left_;
  POperand right_;
};

// Logs the line in the engine's command log, tokenizes it and dispatches it.
void parse(std::string line, DBEngine& engine);
// Splits the line at whitespace and prints the echo line "TokenList: t1  t2  ".
TokenList tokenize(const std::string& line);
// Checks the final ";" and runs the handler of each command word in turn.
void par_line(TokenList tokens, DBEngine& engine);
// Prints "TokenList: " and then each token on a line of its own.
void displayTokenList(const TokenList& tokens);

// Statement handlers: each takes the tokens after its command word (ending
// with ";"), removes what it reads from the front and returns the rest.
TokenList insertCMD(TokenList tokens, DBEngine& engine);
TokenList createCMD(TokenList tokens, DBEngine& engine);
TokenList deleteCMD(TokenList tokens, DBEngine& engine);
TokenList updateCMD(TokenList tokens, DBEngine& engine);
TokenList showCMD(TokenList tokens, DBEngine& engine);
// Ends the run with status 0; does not return.
TokenList exitCMD(TokenList tokens, DBEngine& engine);
TokenList openCMD(TokenList tokens, DBEngine& engine);
TokenList saveCMD(TokenList tokens, DBEngine& engine);
TokenList closeCMD(TokenList tokens, DBEngine& engine);
