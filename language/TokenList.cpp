// The token list and the tokenizer that fills it from one line.
#include "language/TokenList.h"

#include <iostream>
#include <string_view>

namespace {

// The whitespace of stream extraction in the C locale: blank, and tab, line
// feed, vertical tab, form feed and carriage return, which stand together.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Writes text to standard output in one call.
void write(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

TokenList& TokenList::operator=(const TokenList& other) {
  if (this != &other) {
    tokens_.assign(other.begin(), other.end());
    head_ = 0;
  }
  return *this;
}

TokenList tokenize(const std::string& line) {
  std::vector<std::string> tokens;
  tokens.reserve(16);
  // The echo line is built whole and written once: a script of a million
  // lines spends its time here, not in per-token stream calls.
  std::string echo = "TokenList: ";
  echo.reserve(echo.size() + line.size() * 2 + 1);
  const size_t n = line.size();
  size_t i = 0;
  while (true) {
    while (i < n && isSpace(line[i])) {
      ++i;
    }
    if (i == n) {
      break;
    }
    size_t start = i;
    while (i < n && !isSpace(line[i])) {
      ++i;
    }
    tokens.emplace_back(line, start, i - start);
    echo.append(line, start, i - start);
    echo += "  ";
  }
  echo += '\n';
  write(echo);
  return TokenList(std::move(tokens));
}

void displayTokenList(const TokenList& tokens) {
  std::string listing = "TokenList: \n";
  for (const std::string& token : tokens) {
    listing += token;
    listing += '\n';
  }
  write(listing);
}
