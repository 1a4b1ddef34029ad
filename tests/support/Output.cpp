/*
 * Swaps the buffer behind std::cout and hands back the text collected meanwhile.
 */
#include "tests/support/Output.h"

#include <algorithm>
#include <iostream>

StdoutRedirect::StdoutRedirect(std::streambuf* buffer) : saved_(std::cout.rdbuf(buffer)) {}

StdoutRedirect::~StdoutRedirect() { std::cout.rdbuf(saved_); }

std::string CapturedStdout::take() {
  std::string text = captured_.str();
  captured_.str("");
  return text;
}

std::string printedBy(const std::function<void()>& action) {
  CapturedStdout captured;
  action();
  return captured.take();
}

std::string firstDifference(const std::string& a, const std::string& b) {
  if (a == b) {
    return "none";
  }
  // This overload stops at the end of the shorter text. For "abc" and "abcd" the position is 3,
  // and a.substr(3, 20) is empty but still valid.
  const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  const auto at = static_cast<size_t>(x - a.begin());
  return "byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + ": \"" + a.substr(at, 20) + "\" against \"" + b.substr(at, 20) +
         "\"";
}
