// The shell's tokenizer of views: the tokens and the echo line it writes,
// straight into an output's free room or through the stream buffer's calls,
// against stream extraction of the same line.
#include "language/TokenViews.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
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
  std::vector<std::string> lines = {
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
      // Lines of exactly 16, 64 and 128 bytes, ending in a blank or a token.
      repeated('a', 15) + " ",
      " " + repeated('b', 15),
      repeated('c', 63) + "\t",
      "\v" + repeated('d', 62) + "e",
      repeated('f', 127) + "\r",
      repeated('g', 64) + " " + repeated('h', 63),
      // Tokens that straddle the end of a block, and a token that spans a
      // whole block between two others.
      repeated(' ', 62) + "ij" + repeated(' ', 62) + "kl  m",
      "n " + repeated('o', 190) + " p",
      repeated('r', 63) + " " + repeated('s', 64) + " t",
      // A block whose every byte starts or ends a token.
      [] {
        std::string alternating;
        for (int i = 0; i < 150; ++i) {
          alternating += i % 2 == 0 ? 'u' : "\t\n\v\f\r "[i / 2 % 6];
        }
        return alternating;
      }(),
      // Lines shorter than 16 bytes of every length, and bytes from 0x80,
      // which are token bytes, around the blanks.
      "\xe9",
      "\xa0 \x85",
      "ab\vcd",
      "x\x1fy\x08z\x0e",
      "12345678 9",
      "\x89\x8a\x8b\x8c\x8d\x7f\x80\xa0 \t\n\v\f\r\x20\x21",
      repeated('\xff', 8) + "\x09" + repeated('\x8d', 6),
      // Lines of blanks only, of every kind.
      repeated(' ', 64),
      repeated('\t', 16),
      "\n\v\f\r \t\n\v\f\r \t\n\v\f\r \t\n\v\f\r ",
      repeated('\f', 200),
  };
  // Every length up to three blocks and a bit, cut from a mix of token
  // bytes and blanks, so that tokens start and stop at every place of a
  // block and of the last 16 bytes of a line.
  const std::string mix = [] {
    const std::string_view bytes = "ab \t\xc3\xa9zz  \x80\rq\n1234567\v\f;(";
    std::string text;
    for (size_t i = 0; text.size() < 220; i = (i * 7 + 3) % bytes.size()) {
      text += bytes[i];
    }
    return text;
  }();
  for (size_t length = 0; length <= 200; ++length) {
    lines.push_back(mix.substr(0, length));
    lines.push_back(mix.substr(mix.size() - length));
  }
  // Room for every echo, room for none, and room that runs out mid-line.
  const size_t rooms[] = {1 << 16, 1, 40};
  // Also kept from line to line, as the shell keeps it: more views than the
  // next line has tokens, or fewer.
  TokenViews reused;
  for (const std::string& text : lines) {
    // Each line in storage of exactly its size, so that a read before its
    // first byte or past its last is caught where memory accesses are
    // checked.
    const std::unique_ptr<char[]> bytes(new char[text.size()]);
    std::memcpy(bytes.get(), text.data(), text.size());
    const std::string_view line(bytes.get(), text.size());
    for (const size_t room : rooms) {
      SCOPED_TRACE(testing::Message() << "line of " << line.size() << " bytes, room " << room);
      std::vector<std::string> expected;
      const std::string echo = expectedEcho(text, expected);
      FixedRoomBuffer output(room);
      std::streambuf* const previous = std::cout.rdbuf(&output);
      TokenViews views = {"stale", "views"};
      tokenizeViews(line, views);
      tokenizeViews(line, reused);
      std::cout.rdbuf(previous);
      EXPECT_EQ(output.written(), echo + echo);
      EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), expected);
      EXPECT_EQ(std::vector<std::string>(reused.begin(), reused.end()), expected);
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
