// The shell's tokenizer of views: the tokens and the echo line it writes,
// straight into an output's free room or through the stream buffer's calls,
// against stream extraction of the same line.
#include "language/TokenViews.h"

#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using dbshell::internal::sameToken;
using dbshell::internal::tokenizeViews;
using dbshell::internal::TokenViews;

// A stream buffer whose put area holds `room` bytes; past them each byte
// goes through overflow() into the same string.
class FixedRoomBuffer : public std::streambuf {
 public:
  explicit FixedRoomBuffer(size_t room) : area_(room) {
    setp(area_.data(), area_.data() + area_.size());
  }
  std::string written() const {
    return held_ + std::string(pbase(), static_cast<size_t>(pptr() - pbase()));
  }

 protected:
  int_type overflow(int_type c) override {
    held_.append(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(area_.data(), area_.data() + area_.size());
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      held_ += traits_type::to_char_type(c);
    }
    return traits_type::not_eof(c);
  }

 private:
  std::vector<char> area_;
  std::string held_;
};

// The tokens and the echo that stream extraction gives for `line`.
std::string expectedEcho(const std::string& line, std::vector<std::string>& tokens) {
  std::istringstream stream(line);
  tokens.assign(std::istream_iterator<std::string>(stream), {});
  std::string echo = "TokenList: ";
  for (const std::string& token : tokens) {
    echo += token + "  ";
  }
  return echo + '\n';
}

std::string repeated(char c, size_t count) { return std::string(count, c); }

TEST(TokenViewsTest, TokensAndEchoMatchStreamExtractionWhateverTheRoom) {
  const std::vector<std::string> lines = {
      "",
      "   \t  ",
      "INSERT INTO t VALUES FROM ( \"v1\" , \"w1\" , \"x1\" ) ;",
      "a\tb\nc\vd\fe\rf g",
      "\x80\xff \x7f\x01 \x08\x0e \xa0",
      // A token that ends the line exactly at the end of a 64-byte block, and
      // one that crosses from one block into the next.
      repeated('x', 64),
      repeated(' ', 60) + "abcdefgh",
      repeated('y', 63) + " z",
      repeated('q', 130),
      "short " + repeated('L', 17) + " " + repeated('M', 16) + " " + repeated('N', 15),
      // More tokens than are gathered at a time, and one byte per token.
      [] {
        std::string many;
        for (int i = 0; i < 100; ++i) {
          many += static_cast<char>('a' + i % 26);
          many += ' ';
        }
        return many;
      }(),
      // An echo longer than the small array of a buffer without room.
      repeated('w', 700) + " ;",
  };
  // Room for every echo, room for none, and room that runs out mid-line.
  const size_t rooms[] = {1 << 16, 1, 40};
  for (const std::string& line : lines) {
    for (const size_t room : rooms) {
      SCOPED_TRACE(testing::Message() << "line of " << line.size() << " bytes, room " << room);
      std::vector<std::string> expected;
      const std::string echo = expectedEcho(line, expected);
      FixedRoomBuffer output(room);
      std::streambuf* const previous = std::cout.rdbuf(&output);
      TokenViews views = {"stale", "views"};
      tokenizeViews(line, views);
      std::cout.rdbuf(previous);
      EXPECT_EQ(output.written(), echo);
      EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), expected);
      for (const std::string_view view : views) {
        // Views over the line itself, not over a copy.
        EXPECT_GE(view.data(), line.data());
        EXPECT_LE(view.data() + view.size(), line.data() + line.size());
      }
    }
  }
}

TEST(TokenViewsTest, SameTokenComparesEveryByte) {
  struct Case {
    std::string_view token;
    std::string_view word;
    bool same;
  };
  const Case cases[] = {
      {";", ";", true},
      {"", "", true},
      {";;", ";", false},
      {"INTO", "INTO", true},
      {"INTX", "INTO", false},
      {"XNTO", "INTO", false},
      {"INSERT", "INSERT", true},
      {"INSERU", "INSERT", false},
      {"IxSERT", "INSERT", false},
      {"VALUES", "VALUE", false},
      {"RELATION", "RELATION", true},
      {"RELATIOM", "RELATION", false},
      {"ABCDEFGHIJ", "ABCDEFGHIJ", true},
      {"ABCDEFGHIj", "ABCDEFGHIJ", false},
      {"ABCDEfGHIJ", "ABCDEFGHIJ", false},
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ", true},
      {"ABCDEFGHIJKLMNOPq", "ABCDEFGHIJKLMNOPQ", false},
      {"aBC", "ABC", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.token << "\" against \"" << c.word << '"');
    EXPECT_EQ(sameToken(c.token, c.word), c.same);
  }
}

}  // namespace
