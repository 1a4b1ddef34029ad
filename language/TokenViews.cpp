#include "language/TokenViews.h"

#include <algorithm>
#include <array>

namespace {

// The whitespace of stream extraction in the C locale, as tokenize has it:
// blank, and tab, line feed, vertical tab, form feed and carriage return. A
// table of all 256 bytes, which the scan reads once per byte.
constexpr std::array<bool, 256> kSpaces = [] {
  std::array<bool, 256> spaces{};
  for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    spaces[c] = true;
  }
  return spaces;
}();

bool isSpace(char c) { return kSpaces[static_cast<unsigned char>(c)]; }

constexpr std::string_view kEchoHead = "TokenList: ";

// The longest echo of a line of `length` bytes: every byte a token byte and
// at most one token per two bytes, each with its two blanks.
constexpr size_t longestEcho(size_t length) { return kEchoHead.size() + 2 * length + 2; }

}  // namespace

void tokenizeViews(std::string_view line, TokenViews& tokens) {
  tokens.clear();
  std::streambuf* out = std::cout.rdbuf();
  // The echo is gathered while the line is scanned, in a small array that
  // goes to the output in one write: one call per line, not three per token.
  // A line whose echo might not fit writes each token as it is found.
  std::array<char, 512> echo;
  const bool gather = longestEcho(line.size()) <= echo.size();
  char* held = std::copy(kEchoHead.begin(), kEchoHead.end(), echo.data());
  if (!gather && out != nullptr) {
    out->sputn(echo.data(), static_cast<std::streamsize>(kEchoHead.size()));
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
    if (gather) {
      while (next != end && !isSpace(*next)) {
        *held++ = *next++;
      }
      *held++ = ' ';
      *held++ = ' ';
    } else {
      while (next != end && !isSpace(*next)) {
        ++next;
      }
      if (out != nullptr) {
        out->sputn(start, next - start);
        out->sputn("  ", 2);
      }
    }
    tokens.emplace_back(start, static_cast<size_t>(next - start));
  }
  if (!gather) {
    held = echo.data();
  }
  *held++ = '\n';
  if (out != nullptr) {
    out->sputn(echo.data(), held - echo.data());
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
