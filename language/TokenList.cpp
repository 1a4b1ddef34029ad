// The token list and the tokenizer that fills it from one line.
#include "language/TokenList.h"

#include <string_view>

#include "language/TokenViews.h"

namespace dbshell {
inline namespace v2 {

using dbshell::internal::tokenizeViews;
using dbshell::internal::TokenViews;
using dbshell::internal::writeTokenListing;

TokenList& TokenList::operator=(const TokenList& other) {
  if (this != &other) {
    tokens_.assign(other.begin(), other.end());
    head_ = 0;
  }
  return *this;
}

TokenList tokenize(const std::string& line) {
  TokenViews views;
  tokenizeViews(line, views);
  return TokenList(std::vector<std::string>(views.begin(), views.end()));
}

void displayTokenList(const TokenList& tokens) { writeTokenListing(tokens); }

}  // namespace v2
}  // namespace dbshell
