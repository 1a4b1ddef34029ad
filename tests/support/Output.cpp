#include "tests/support/Output.h"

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
