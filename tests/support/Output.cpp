#include "tests/support/Output.h"

#include <iostream>

CapturedStdout::CapturedStdout() : saved_(std::cout.rdbuf(&captured_)) {}

CapturedStdout::~CapturedStdout() { std::cout.rdbuf(saved_); }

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

SilencedStdout::SilencedStdout() : saved_(std::cout.rdbuf(&null_)) {}

SilencedStdout::~SilencedStdout() { std::cout.rdbuf(saved_); }
