#pragma once

#include <string>
#include <utility>

#include "../storage/Export.h"

namespace dbshell {
inline namespace v2 {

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

class DBSHELL_EXPORT PComparison {
 public:
  PComparison() = default;
  // `first` becomes the left operand, `op` the operator, `second` the right operand.
  void setPComparison(std::string first, std::string op, std::string second);

 private:
  POp op_;
  POperand left_;
  POperand right_;
};

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::PAttribute;
using dbshell::PComparison;
using dbshell::POp;
using dbshell::POperand;
using dbshell::PRelation;
#endif
