#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string_view>
#include <vector>

#include "../storage/SameBytes.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

// The one definition of a token: a maximal run of bytes that are not token
// blanks. The scanner finds the tokens of a text as views over it; the
// tokenizers of the language (tokenizeViews, and tokenize, built on it) and
// the shell's completion and editor all split text with it.

// The token blanks: the whitespace of stream extraction in the C locale.
inline constexpr std::string_view kTokenBlanks = " \t\n\v\f\r";

// Whether each of the 256 bytes is a token blank: the scan reads it once per byte.
inline constexpr std::array<bool, 256> kTokenBlankTable = [] {
  std::array<bool, 256> blanks{};
  for (const char c : kTokenBlanks) {
    blanks[static_cast<unsigned char>(c)] = true;
  }
  return blanks;
}();

constexpr bool isTokenBlank(char c) { return kTokenBlankTable[static_cast<unsigned char>(c)]; }

// Finds the tokens of a text from left to right, as views over it. The text
// must outlive the views.
class TokenScanner {
 public:
  explicit TokenScanner(std::string_view text)
      : next_(text.data()), end_(text.data() + text.size()) {}

  // Stores the next token in `token` and returns true; returns false, and
  // leaves `token` alone, when no token is left.
  bool next(std::string_view& token) {
    return next(token, [](char) {});
  }
  // As next(token), and calls onByte(c) for each byte c of the token as it is
  // scanned: a caller that copies the tokens does it in the same pass.
  template <class OnByte>
  bool next(std::string_view& token, OnByte onByte) {
    while (next_ != end_ && isTokenBlank(*next_)) {
      ++next_;
    }
    if (next_ == end_) {
      return false;
    }
    const char* start = next_;
    while (next_ != end_ && !isTokenBlank(*next_)) {
      onByte(*next_);
      ++next_;
    }
    token = std::string_view(start, static_cast<size_t>(next_ - start));
    return true;
  }

 private:
  const char* next_;
  const char* end_;
};

// The shell's line path works on the tokens of a line as views over it, kept
// in storage that the caller reuses from line to line, and writes straight
// into std::cout's stream buffer, past the stream's formatting layers; what
// goes through std::cout stays in order with it.

using TokenViews = std::vector<std::string_view>;

// The put area of any stream buffer, as its own overrides see it: output
// that fits in the room left there is copied in place, without a virtual
// call. A member pointer named through this class reaches the protected
// members of every std::streambuf.
class PutArea : private std::streambuf {
 public:
  // The free room of `out`: where the next byte goes and how many fit.
  static char* next(std::streambuf& out) { return (out.*&PutArea::pptr)(); }
  static size_t room(std::streambuf& out) {
    return static_cast<size_t>((out.*&PutArea::epptr)() - (out.*&PutArea::pptr)());
  }
  // Keeps the `count` bytes written at next(out) as output.
  // REQUIRES: count <= room(out).
  static void keep(std::streambuf& out, size_t count) {
    (out.*&PutArea::pbump)(static_cast<int>(count));
  }
};

// Write `text`, or the byte `c`, into std::cout's stream buffer.
inline void writeOut(std::string_view text) {
  if (std::streambuf* out = std::cout.rdbuf()) {
    if (!text.empty() && text.size() <= PutArea::room(*out)) {
      std::memcpy(PutArea::next(*out), text.data(), text.size());
      PutArea::keep(*out, text.size());
      return;
    }
    out->sputn(text.data(), static_cast<std::streamsize>(text.size()));
  }
}
inline void writeOut(char c) {
  if (std::streambuf* out = std::cout.rdbuf()) {
    out->sputc(c);
  }
}

// Whether token `token` is `word`: the one compare of bytes.
inline bool sameToken(std::string_view token, std::string_view word) {
  return sameBytes(token, word);
}

// Splits `line` into tokens, as views over the line in `tokens` (emptied
// first), and writes the echo line "TokenList: t1  t2  " and an end of line.
// The line is read 64 bytes at a time as a mask of its blanks, built with
// SSE2 16 bytes a step where the processor has it. What the mask pays
// (BM_TokenizeLine of bench/Tokenizer_bench: 102-byte INSERT lines of 16
// tokens; pinned to one core of a loaded machine, 3 runs each): 47.8 to
// 49.7 ns a line against 70.9 to 71.9 ns in a build without it
// (CMAKE_CXX_FLAGS=-U__SSE2__, which takes the byte-by-byte loop), a third
// of the tokenizer's time:
//   taskset -c 11 build/release/bench/Tokenizer_bench --benchmark_min_time=0.5
void tokenizeViews(std::string_view line, TokenViews& tokens);

// Write `text` and an end of line, in one copy when they fit the room left.
inline void writeLine(std::string_view text) {
  if (std::streambuf* out = std::cout.rdbuf()) {
    if (text.size() < PutArea::room(*out)) {
      char* const at = PutArea::next(*out);
      std::memcpy(at, text.data(), text.size());
      at[text.size()] = '\n';
      PutArea::keep(*out, text.size() + 1);
      return;
    }
    out->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    out->sputc('\n');
  }
}

// Writes `head`, then each token on a line of its own; `tokens` is any
// range of strings or views.
template <class Tokens>
void writeLines(std::string_view head, const Tokens& tokens) {
  writeOut(head);
  for (const auto& token : tokens) {
    writeLine(token);
  }
}

// Writes "TokenList: " and an end of line, then each token on a line of its
// own.
template <class Tokens>
void writeTokenListing(const Tokens& tokens) {
  writeLines("TokenList: \n", tokens);
}

// Writes "arguments: " and an end of line, then the token listing.
template <class Tokens>
void writeArgumentsListing(const Tokens& tokens) {
  writeLines("arguments: \nTokenList: \n", tokens);
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
