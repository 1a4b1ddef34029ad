#include "shell/KeyFilter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

// The bytes the filter hands on for `input`, read to its end.
std::string filtered(KeyFilter& filter, const std::string& input) {
  size_t at = 0;
  const KeyFilter::ByteSource source = [&](char& byte) {
    if (at == input.size()) {
      return 0;
    }
    byte = input[at++];
    return 1;
  };
  std::string output;
  char byte = 0;
  int got = 0;
  while ((got = filter.next(source, byte)) == 1) {
    output += byte;
  }
  EXPECT_EQ(got, 0);
  EXPECT_EQ(at, input.size());
  return output;
}

const std::vector<std::string> kKnown = {"\x1b[A", "\x1bOA", "\x1b[D", "\x1b[1;5D", "\x1b[3~"};

TEST(KeyFilterTest, KnownKeysPassAndUnknownSequencesVanish) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const std::string longSequence = "\x1b[" + std::string(100, '1') + "Dq";
  const Case cases[] = {
      {"plain text", "SHOW Food ;", "SHOW Food ;"},
      {"control keys", "\t\x01\x7f\r", "\t\x01\x7f\r"},
      {"UTF-8", "Caf\xc3\xa9", "Caf\xc3\xa9"},
      {"known CSI", "a\x1b[Ab", "a\x1b[Ab"},
      {"known SS3", "\x1bOA", "\x1bOA"},
      {"known with parameters", "x\x1b[1;5Dy\x1b[3~", "x\x1b[1;5Dy\x1b[3~"},
      {"unknown modified arrow", "P\x1b[1;2Des", "Pes"},
      {"function keys", "\x1b[15~\x1bOP\x1b[24~x", "x"},
      {"page and insert keys", "\x1b[5~\x1b[6~\x1b[2~", ""},
      {"unknown SS3 arrow", "\x1bOd!", "!"},
      {"mouse report", "\x1b[<0;10;5Mz", "z"},
      {"over-long sequence", longSequence, "q"},
      {"meta key", "\033b\033f", "\033b\033f"},
      {"Escape then a known key", "\x1b\x1b[A", "\x1b\x1b[A"},
      {"Escape then an unknown key", "\x1b\x1b[5~z", "z"},
      {"Escapes then a known key", "\x1b\x1b\x1b[Az", "\x1b\x1b\x1b[Az"},
      {"Escapes then a plain key", "\x1b\x1bz", "\x1b\x1bz"},
      {"sequence cut by Enter", "\x1b[1\r", "\r"},
      {"SS3 cut by a control key", "\x1bO\t", "\t"},
      {"cut by the end", "ab\x1b[1;", "ab"},
      {"Escape at the end", "ab\x1b", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyFilter filter(kKnown);
    EXPECT_EQ(filtered(filter, c.input), c.output);
  }
}

// Whatever the bytes, every Escape handed on that opens a control sequence
// ("[" or "O" after it) opens one of the known sequences, whole.
TEST(KeyFilterTest, NoPartOfAnUnknownSequenceIsHandedOn) {
  const std::string alphabet = "\x1b\x1b\x1b[[O1;35~ADdPx\r\t";
  std::mt19937 random(20261222);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    for (int i = length(random); i > 0; --i) {
      input += alphabet[pick(random)];
    }
    SCOPED_TRACE(testing::PrintToString(input));
    KeyFilter filter(kKnown);
    const std::string output = filtered(filter, input);
    for (size_t at = 0; at < output.size(); ++at) {
      if (output[at] != '\x1b' || at + 1 == output.size() ||
          (output[at + 1] != '[' && output[at + 1] != 'O')) {
        continue;
      }
      bool whole = false;
      for (const std::string& known : kKnown) {
        whole = whole || output.compare(at, known.size(), known) == 0;
      }
      ASSERT_TRUE(whole) << "at " << at << " of " << testing::PrintToString(output);
    }
  }
}

TEST(KeyFilterTest, AReadErrorIsPassedOn) {
  KeyFilter filter(kKnown);
  std::string input = "a\x1b[";
  size_t at = 0;
  const KeyFilter::ByteSource source = [&](char& byte) {
    if (at == input.size()) {
      return -1;
    }
    byte = input[at++];
    return 1;
  };
  char byte = 0;
  ASSERT_EQ(filter.next(source, byte), 1);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(filter.next(source, byte), -1);
  // After the error the filter starts afresh, also after one at a key's start.
  input = "b";
  at = 0;
  ASSERT_EQ(filter.next(source, byte), 1);
  EXPECT_EQ(byte, 'b');
  EXPECT_EQ(filter.next(source, byte), -1);
  input = "\x1b[Ac";
  at = 0;
  std::string after;
  while (filter.next(source, byte) == 1) {
    after += byte;
  }
  EXPECT_EQ(after, "\x1b[Ac");
}

}  // namespace
