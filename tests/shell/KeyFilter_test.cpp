#include "shell/KeyFilter.h"

#include <gtest/gtest.h>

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
      {"Escape then an unknown key", "\x1b\x1b[5~z", "\x1bz"},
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
  // After the error the filter starts afresh.
  input = "b";
  at = 0;
  ASSERT_EQ(filter.next(source, byte), 1);
  EXPECT_EQ(byte, 'b');
}

}  // namespace
