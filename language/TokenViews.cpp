#include "language/TokenViews.h"

namespace {

// The whitespace of stream extraction in the C locale, as tokenize has it.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

void tokenizeViews(std::string_view line, TokenViews& tokens) {
  tokens.clear();
  std::streambuf* out = std::cout.rdbuf();
  if (out != nullptr) {
    out->sputn("TokenList: ", 11);
  }
  const char* next = line.data();
  const char* const end = next + line.size();
  while (true) {
    while (next != end && isSpace(*next)) {
      ++next;
    }
    if (next == end) {
      break;
    }
    const char* start = next;
    while (next != end && !isSpace(*next)) {
      ++next;
    }
    const auto length = static_cast<size_t>(next - start);
    tokens.emplace_back(start, length);
    if (out != nullptr) {
      out->sputn(start, static_cast<std::streamsize>(length));
      out->sputc(' ');
      out->sputc(' ');
    }
  }
  if (out != nullptr) {
    out->sputc('\n');
  }
}

void writeTokenListing(std::span<const std::string_view> tokens) {
  std::streambuf* out = std::cout.rdbuf();
  if (out == nullptr) {
    return;
  }
  out->sputn("TokenList: \n", 12);
  for (const std::string_view token : tokens) {
    out->sputn(token.data(), static_cast<std::streamsize>(token.size()));
    out->sputc('\n');
  }
}
