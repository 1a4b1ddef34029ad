// Feeds arbitrary bytes to the tokenizer as one line and checks what comes
// back: non-empty tokens free of whitespace that spell the line without its
// whitespace, the same tokens as stream extraction of strings, and token
// lists that copy only what was not yet removed; the shell's tokenizer of
// views agrees, echo line included, written through a stream buffer that
// has no room (each piece overflows) and through one that has room for the
// whole echo (written straight into the buffer).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "language/Parserv4.h"
#include "language/TokenViews.h"

using dbshell::internal::tokenizeViews;
using dbshell::internal::TokenViews;

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A stream buffer with room for kRoom bytes, allocated once and never
// zeroed; what does not fit is appended to `spilled`.
class RoomBuffer : public std::streambuf {
 public:
  static constexpr size_t kRoom = size_t{1} << 16;
  RoomBuffer() : area_(new char[kRoom]) {}
  void restart() {
    spilled_.clear();
    setp(area_.get(), area_.get() + kRoom);
  }
  std::string text() const { return spilled_ + std::string(pbase(), pptr()); }

 protected:
  int overflow(int c) override {
    spilled_.append(pbase(), pptr());
    setp(area_.get(), area_.get() + kRoom);
    if (c != traits_type::eof()) {
      spilled_ += static_cast<char>(c);
    }
    return traits_type::not_eof(c);
  }

 private:
  std::unique_ptr<char[]> area_;
  std::string spilled_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prepareFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const TokenList tokens = tokenize(line);

  std::string joined;
  std::string expected;
  for (char c : line) {
    if (!isSpace(c)) {
      expected += c;
    }
  }
  int count = 0;
  for (const std::string& token : tokens) {
    check(!token.empty());
    for (char c : token) {
      check(!isSpace(c));
    }
    joined += token;
    ++count;
  }
  check(joined == expected);
  std::istringstream stream(line);
  const std::vector<std::string> extracted{std::istream_iterator<std::string>(stream), {}};
  check(tokens.toVector() == extracted);
  check(count == tokens.size());
  check(tokens.empty() == (count == 0));

  // The shell's tokenizer gives the same tokens as views over the line, into
  // storage that held another line's tokens, and writes the echo line.
  TokenViews views = {"stale", "views"};
  std::string echo = "TokenList: ";
  for (const std::string& token : tokens) {
    echo += token + "  ";
  }
  echo += '\n';
  std::stringbuf printed;
  std::streambuf* const previous = std::cout.rdbuf(&printed);
  tokenizeViews(line, views);
  std::cout.rdbuf(previous);
  check(printed.str() == echo);
  check(std::vector<std::string>(views.begin(), views.end()) == tokens.toVector());
  static RoomBuffer room;
  room.restart();
  std::cout.rdbuf(&room);
  tokenizeViews(line, views);
  std::cout.rdbuf(previous);
  check(room.text() == echo);
  check(std::vector<std::string>(views.begin(), views.end()) == tokens.toVector());

  // Removing from the front of a copy leaves the original alone; a copy of
  // the shortened list holds exactly the tokens that remain, and removing
  // from that copy leaves the shortened list alone.
  TokenList rest = tokens;
  for (int removed = 0; !rest.empty(); ++removed) {
    check(rest.front() == tokens[removed]);
    check(rest.back() == tokens.back());
    rest.popFront();
    // Copies near both ends only: copying at every step is quadratic.
    if (removed < 8 || rest.size() < 8) {
      TokenList copy = rest;
      check(copy.size() == tokens.size() - removed - 1);
      check(copy == rest);
      if (!copy.empty()) {
        check(copy[0] == tokens[removed + 1]);
        copy.popFront();
        check(rest.size() == copy.size() + 1);
        check(rest.front() == tokens[removed + 1]);
      }
    }
  }
  check(rest.toVector().empty());
  check(tokens.toVector().size() == static_cast<size_t>(count));
  displayTokenList(tokens);
  return 0;
}
