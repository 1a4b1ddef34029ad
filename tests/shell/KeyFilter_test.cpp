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

const std::vector<std::string> kKnown = {"\x1b[A",  "\x1bOA",     "\x1b[D",     "\x1b[1;5D",
                                         "\x1b[3~", "\x1b\x1b[D", "\x1b\x1bOD", "\x1b\x1b[1;5D"};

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
      // An Escape in front of a sequence makes another key, known or not.
      {"Escape then a key known alone", "\x1b\x1b[A", ""},
      {"Escape then an unknown key", "\x1b\x1b[5~z", "z"},
      {"Escapes then a key known alone", "\x1b\x1b\x1b[Az", "z"},
      {"Escapes then a key known with one", "\x1b\x1b\x1b[Dz", "z"},
      {"Alt-Left as rxvt sends it", "a\x1b\x1b[Db", "a\x1b\x1b[Db"},
      {"Alt-Left as PuTTY sends it", "\x1b\x1b[1;5D\x1b\x1bOD", "\x1b\x1b[1;5D\x1b\x1bOD"},
      {"Alt-Up as rxvt sends it", "\x1b\x1bOA\x1b\x1b[1;5Cz", "z"},
      {"Linux console function keys", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[Ex", "x"},
      {"Linux console key cut by Enter", "\x1b[[\r", "\r"},
      {"old function keys with a modifier", "\x1bO2P\x1bO5Q\x1bO1;2Ry", "y"},
      {"old function key cut by Tab", "\x1bO2\t", "\t"},
      {"Ctrl-Space does nothing", std::string("a\0b\0\x1b[A", 7), "ab\x1b[A"},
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

// Between the paste markers bytes are text: control bytes go behind the
// quote byte, line ends stay, sequences and lone Escapes go. The markers
// themselves never reach the editor.
TEST(KeyFilterTest, PastedTextIsText) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"tabs are quoted", "\x1b[200~CREATE\tTABLE\x1b[201~", "CREATE\x16\tTABLE"},
      {"after the paste a Tab is a key", "\x1b[200~a\t\x1b[201~\t", "a\x16\t\t"},
      {"line ends stay", "\x1b[200~a ;\rb ;\n\x1b[201~", "a ;\rb ;\n"},
      {"control bytes are quoted", "\x1b[200~\x01\x7f\x16\x1b[201~", "\x16\x01\x16\x7f\x16\x16"},
      {"sequences and Escapes go", "\x1b[200~\x1b[A\x1bq\x1b\x1b[Dz\x1b[201~", "qz"},
      {"NUL goes", std::string("\x1b[200~a\0b\x1b[201~", 15), "ab"},
      {"UTF-8 stays", "\x1b[200~Caf\xc3\xa9\x1b[201~", "Caf\xc3\xa9"},
      {"an end marker alone", "\x1b[201~a\t", "a\t"},
      {"a known key after the paste", "\x1b[200~x\x1b[201~\x1b[A", "x\x1b[A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyFilter filter(kKnown);
    EXPECT_EQ(filtered(filter, c.input), c.output);
    EXPECT_FALSE(filter.pasting());
  }
  // A paste goes on across reads, as its lines are read one by one.
  KeyFilter filter(kKnown);
  EXPECT_EQ(filtered(filter, "\x1b[200~a\tb\r"), "a\x16\tb\r");
  EXPECT_TRUE(filter.pasting());
  EXPECT_EQ(filtered(filter, "c\td\x1b[201~\t"), "c\x16\td\t");
  EXPECT_FALSE(filter.pasting());
}

// In the editor's history search every key led by an Escape gets one more in
// front, which ends the search; the key then acts as a key of its own.
TEST(KeyFilterTest, KeysInTheSearchEndItFirst) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"plain text", "Pets", "Pets"},
      {"known CSI", "\x1b[D", "\x1b\x1b[D"},
      {"known SS3", "\x1bOA", "\x1b\x1bOA"},
      {"known with an Escape in front", "\x1b\x1b[D", "\x1b\x1b\x1b[D"},
      {"meta key",
       "\x1b"
       "b",
       "\x1b\x1b"
       "b"},
      {"unknown sequence", "\x1b[5~\x1b[[A", ""},
      {"control key", "\x12\x7f", "\x12\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyFilter filter(kKnown);
    filter.setSearching(true);
    EXPECT_EQ(filtered(filter, c.input), c.output);
    filter.setSearching(false);
    EXPECT_EQ(filtered(filter, "\x1b[A"), "\x1b[A");
  }
}

// Whatever the bytes, every run of Escapes handed on that opens a control
// sequence ("[" or "O" after it) opens one of the known sequences, whole.
TEST(KeyFilterTest, NoPartOfAnUnknownSequenceIsHandedOn) {
  const std::string alphabet("\x1b\x1b\x1b[[O1;35~ADdPx\r\t\0", 19);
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
    EXPECT_EQ(output.find('\0'), std::string::npos);
    for (size_t at = 0; at < output.size(); ++at) {
      if (output[at] != '\x1b' || (at > 0 && output[at - 1] == '\x1b')) {
        continue;
      }
      const size_t opens = output.find_first_not_of('\x1b', at);
      if (opens == std::string::npos || (output[opens] != '[' && output[opens] != 'O')) {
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
