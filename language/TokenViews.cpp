#include "language/TokenViews.h"

#include <algorithm>
#include <array>

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace {

constexpr std::string_view kEchoHead = "TokenList: ";

// The longest echo of a line of `length` bytes: every byte a token byte and
// at most one token per two bytes, each with its two blanks.
constexpr size_t longestEcho(size_t length) { return kEchoHead.size() + 2 * length + 2; }

}  // namespace

void tokenizeViews(std::string_view line, TokenViews& tokens) {
  tokens.clear();
  // The echo is gathered while the line is scanned, in a small array that
  // goes to the output in one write: one call per line, not three per token.
  // A line whose echo might not fit writes each token as it is found.
  std::array<char, 512> echo;
  const bool gather = longestEcho(line.size()) <= echo.size();
  char* held = std::copy(kEchoHead.begin(), kEchoHead.end(), echo.data());
  if (!gather) {
    writeOut(kEchoHead);
  }
  TokenScanner scanner(line);
  std::string_view token;
  if (gather) {
    while (scanner.next(token, [&held](char c) { *held++ = c; })) {
      tokens.push_back(token);
      *held++ = ' ';
      *held++ = ' ';
    }
  } else {
    while (scanner.next(token)) {
      tokens.push_back(token);
      writeOut(token);
      writeOut("  ");
    }
  }
  if (!gather) {
    held = echo.data();
  }
  *held++ = '\n';
  writeOut(std::string_view(echo.data(), static_cast<size_t>(held - echo.data())));
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
