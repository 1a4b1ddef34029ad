#include "shell/KeyFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

// A source of the bytes of `input` from `at` on, which it advances; 0 at the end.
KeyFilter::ByteSource sourceOf(const std::string& input, size_t& at) {
  return [&input, &at](char& byte) {
    if (at == input.size()) {
      return 0;
    }
    byte = input[at++];
    return 1;
  };
}

// The bytes the filter hands on for `input`, read to its end.
std::string filtered(KeyFilter& filter, const std::string& input) {
  size_t at = 0;
  const KeyFilter::ByteSource source = sourceOf(input, at);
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

// Bytes typed and the bytes the filter hands on for them.
struct FilterCase {
  const char* name;
  std::string input;
  std::string output;
};

const std::vector<std::string> kKnown = {"\x1b[A",  "\x1bOA",     "\x1b[D",     "\x1b[1;5D",
                                         "\x1b[3~", "\x1b\x1b[D", "\x1b\x1bOD", "\x1b\x1b[1;5D"};

TEST(KeyFilterTest, KnownKeysPassAndUnknownSequencesVanish) {
  const std::string longSequence = "\x1b[" + std::string(100, '1') + "Dq";
  const FilterCase cases[] = {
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
      // A terminal's answer to a query of its kind, "?" a parameter byte.
      {"device attributes", "\x1b[?1;2cz", "z"},
      {"device attributes with features", "a\x1b[?62;4;22cb", "ab"},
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
      // The grammar: parameters, intermediates, one final byte.
      {"an intermediate before the final", "\x1b[1 qz", "z"},
      {"intermediates alone", "\x1b[ !pz", "z"},
      {"rxvt's Shift key, then a blank", "a\x1b[7$ ;", "a ;"},
      {"a $ with no parameters is an intermediate", "\x1b[$pz", "z"},
      {"a parameter after an intermediate cuts it", "\x1b[ 1~", "1~"},
      {"SS3 with an intermediate", "\x1bO qz", "z"},
      {"rxvt's $ cut by the end", "ab\x1b[7", "ab"},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyFilter filter(kKnown);
    EXPECT_EQ(filtered(filter, c.input), c.output);
  }
}

// The keys of the common terminals, each followed by a blank and ";" (the
// bytes that a filter waiting for the end of a sequence would eat): a key
// the editor binds passes whole, every other one vanishes whole, also in
// the history search; the keys after it survive.
TEST(KeyFilterTest, TheKeysOfCommonTerminals) {
  struct TerminalKey {
    const char* terminal;
    const char* key;
    std::string sequence;
    bool bound;
  };
  const TerminalKey cases[] = {
      {"xterm", "Up", "\x1b[A", true},
      {"xterm", "Down in application mode", "\x1bOB", true},
      {"xterm", "Right", "\x1b[C", true},
      {"xterm", "Left in application mode", "\x1bOD", true},
      {"xterm", "Shift-Up", "\x1b[1;2A", false},
      {"xterm", "Alt-Up", "\x1b[1;3A", false},
      {"xterm", "Ctrl-Up", "\x1b[1;5A", false},
      {"xterm", "Shift-Left", "\x1b[1;2D", false},
      {"xterm", "Alt-Left", "\x1b[1;3D", true},
      {"xterm", "Ctrl-Left", "\x1b[1;5D", true},
      {"xterm", "Ctrl-Shift-Left", "\x1b[1;6D", false},
      {"xterm", "Alt-Right", "\x1b[1;3C", true},
      {"xterm", "Ctrl-Right", "\x1b[1;5C", true},
      {"xterm", "Home", "\x1b[H", true},
      {"xterm", "Home in application mode", "\x1bOH", true},
      {"xterm", "End", "\x1b[F", true},
      {"xterm", "End in application mode", "\x1bOF", true},
      {"xterm", "Shift-Home", "\x1b[1;2H", false},
      {"xterm", "Ctrl-End", "\x1b[1;5F", false},
      {"xterm", "Insert", "\x1b[2~", false},
      {"xterm", "Delete", "\x1b[3~", true},
      {"xterm", "Shift-Delete", "\x1b[3;2~", false},
      {"xterm", "Ctrl-Delete", "\x1b[3;5~", false},
      {"xterm", "Page Up", "\x1b[5~", false},
      {"xterm", "Ctrl-Page Down", "\x1b[6;5~", false},
      {"xterm", "F1", "\x1bOP", false},
      {"xterm", "F4", "\x1bOS", false},
      {"xterm", "Shift-F1", "\x1b[1;2P", false},
      {"xterm", "Ctrl-F4", "\x1b[1;5S", false},
      {"xterm", "F5", "\x1b[15~", false},
      {"xterm", "F10", "\x1b[21~", false},
      {"xterm", "F12", "\x1b[24~", false},
      {"xterm", "Alt-F5", "\x1b[15;3~", false},
      {"xterm", "Shift-F12", "\x1b[24;2~", false},
      {"rxvt", "Up", "\x1b[A", true},
      {"rxvt", "Shift-Up", "\x1b[a", false},
      {"rxvt", "Shift-Left", "\x1b[d", false},
      {"rxvt", "Ctrl-Up", "\x1bOa", false},
      {"rxvt", "Ctrl-Left", "\x1bOd", true},
      {"rxvt", "Ctrl-Right", "\x1bOc", true},
      {"rxvt", "Alt-Left", "\x1b\x1b[D", true},
      {"rxvt", "Alt-Right", "\x1b\x1b[C", true},
      {"rxvt", "Alt-Up", "\x1b\x1b[A", false},
      {"rxvt", "Home", "\x1b[7~", true},
      {"rxvt", "End", "\x1b[8~", true},
      {"rxvt", "Shift-Home", "\x1b[7$", false},
      {"rxvt", "Shift-End", "\x1b[8$", false},
      {"rxvt", "Alt-Shift-Home", "\x1b\x1b[7$", false},
      {"rxvt", "Alt-Shift-End", "\x1b\x1b[8$", false},
      {"rxvt", "Ctrl-Home", "\x1b[7^", false},
      {"rxvt", "Ctrl-Shift-End", "\x1b[8@", false},
      {"rxvt", "Insert", "\x1b[2~", false},
      {"rxvt", "Delete", "\x1b[3~", true},
      {"rxvt", "Shift-Delete", "\x1b[3$", false},
      {"rxvt", "Alt-Shift-Delete", "\x1b\x1b[3$", false},
      {"rxvt", "Ctrl-Delete", "\x1b[3^", false},
      {"rxvt", "Page Down", "\x1b[6~", false},
      {"rxvt", "Ctrl-Page Up", "\x1b[5^", false},
      {"rxvt", "F1", "\x1b[11~", false},
      {"rxvt", "F4", "\x1b[14~", false},
      {"rxvt", "F11", "\x1b[23~", false},
      {"rxvt", "Shift-F11", "\x1b[23$", false},
      {"rxvt", "Shift-F12", "\x1b[24$", false},
      {"rxvt", "Alt-Shift-F11", "\x1b\x1b[23$", false},
      {"rxvt", "Alt-Shift-F12", "\x1b\x1b[24$", false},
      {"rxvt", "Ctrl-F1", "\x1b[11^", false},
      {"rxvt", "Ctrl-Shift-F1", "\x1b[23@", false},
      {"Linux console", "Left", "\x1b[D", true},
      {"Linux console", "Home", "\x1b[1~", true},
      {"Linux console", "End", "\x1b[4~", true},
      {"Linux console", "Insert", "\x1b[2~", false},
      {"Linux console", "Delete", "\x1b[3~", true},
      {"Linux console", "Page Up", "\x1b[5~", false},
      {"Linux console", "F1", "\x1b[[A", false},
      {"Linux console", "F5", "\x1b[[E", false},
      {"Linux console", "F6", "\x1b[17~", false},
      {"Linux console", "F12", "\x1b[24~", false},
      {"Linux console", "Shift-F1", "\x1b[25~", false},
      {"Linux console", "Shift-F8", "\x1b[34~", false},
      {"PuTTY", "Down", "\x1b[B", true},
      {"PuTTY", "Up in application mode", "\x1bOA", true},
      {"PuTTY", "Ctrl-Left", "\x1bOD", true},
      {"PuTTY", "Ctrl-Up", "\x1bOA", true},
      {"PuTTY", "Alt-Left", "\x1b\x1b[D", true},
      {"PuTTY", "Alt-Ctrl-Left", "\x1b\x1bOD", true},
      {"PuTTY", "Alt-Ctrl-Right", "\x1b\x1bOC", true},
      {"PuTTY", "Alt-Up", "\x1b\x1b[A", false},
      {"PuTTY", "Home", "\x1b[1~", true},
      {"PuTTY", "End", "\x1b[4~", true},
      {"PuTTY", "Insert", "\x1b[2~", false},
      {"PuTTY", "Page Down", "\x1b[6~", false},
      {"PuTTY", "F1", "\x1b[11~", false},
      {"PuTTY", "F12", "\x1b[24~", false},
      {"PuTTY", "Shift-F1", "\x1b[23~", false},
      {"PuTTY", "Alt-F1", "\x1b\x1b[11~", false},
      {"VT100", "Up", "\x1b[A", true},
      {"VT100", "Left in application mode", "\x1bOD", true},
      {"VT100", "PF1", "\x1bOP", false},
      {"VT100", "PF4", "\x1bOS", false},
      {"VT100", "keypad 0", "\x1bOp", false},
      {"VT100", "keypad 9", "\x1bOy", false},
      {"VT100", "keypad minus", "\x1bOm", false},
      {"VT100", "keypad Enter", "\x1bOM", false},
      {"VT100", "Find", "\x1b[1~", true},
      {"VT100", "Select", "\x1b[4~", true},
  };
  const std::vector<std::string> bound = boundSequences();
  for (const TerminalKey& c : cases) {
    SCOPED_TRACE(std::string(c.terminal) + " " + c.key);
    const bool isBound = std::find(bound.begin(), bound.end(), c.sequence) != bound.end();
    EXPECT_EQ(isBound, c.bound);
    KeyFilter filter(bound);
    const std::string handedOn = c.bound ? c.sequence : "";
    EXPECT_EQ(filtered(filter, "x" + c.sequence + " ;"), "x" + handedOn + " ;");
    // In the history search a bound key gets one more Escape, which ends it.
    filter.setSearching(true);
    EXPECT_EQ(filtered(filter, c.sequence + " ;"), (c.bound ? "\x1b" + c.sequence : "") + " ;");
    filter.setSearching(false);
    // Twice in a row, then a key of the editor's: nothing is left over.
    EXPECT_EQ(filtered(filter, c.sequence + c.sequence + "\x1b[Dz"),
              handedOn + handedOn + "\x1b[Dz");
  }
}

// Ctrl-V then a line end or a carriage return is nothing, so that no line
// end stands inside a line; Ctrl-V with any other key goes on to the editor
// as typed, and a key it does not bind goes whole.
TEST(KeyFilterTest, QuotedLineEndsVanish) {
  const FilterCase cases[] = {
      {"Ctrl-V Enter", "OPEN z\x16\r ;\r", "OPEN z ;\r"},
      {"Ctrl-V Ctrl-J", "a\x16\nb", "ab"},
      {"Ctrl-V Tab", "a\x16\tb", "a\x16\tb"},
      {"Ctrl-V Ctrl-V, then Enter", "\x16\x16\r", "\x16\x16\r"},
      {"Ctrl-V Ctrl-C", "\x16\x03", "\x16\x03"},
      {"Ctrl-V then a bound key", "\x16\x1b[A", "\x16\x1b[A"},
      {"Ctrl-V then a key not bound", "\x16\x1b[7$x", "\x16x"},
      {"Ctrl-V then Ctrl-Space", std::string("\x16\0x", 3), "\x16x"},
      {"Ctrl-V at the end", "a\x16", "a"},
      {"pasted, a quoted line end stays text", "\x1b[200~a\x16\rb\x1b[201~", "a\x16\x16\rb"},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyFilter filter(boundSequences());
    EXPECT_EQ(filtered(filter, c.input), c.output);
  }
}

// Between the paste markers bytes are text: control bytes go behind the
// quote byte, line ends stay, sequences and lone Escapes go. The markers
// themselves never reach the editor.
TEST(KeyFilterTest, PastedTextIsText) {
  const FilterCase cases[] = {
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
  for (const FilterCase& c : cases) {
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

// A paste cut short by Ctrl-C: what the filter hands on once the rest of
// the paste is to be dropped, after `before` was read and `input` follows.
struct DropCase {
  const char* name;
  std::string before;
  bool orNext;
  std::string input;
  std::string output;
};

TEST(KeyFilterTest, ADroppedPasteGoesWholeAndKeysAfterItAct) {
  const DropCase cases[] = {
      {"the rest of the paste up to its end marker", "\x1b[200~SHOW Fo", false,
       "od ;\rSHOW MoarFood ;\r\x1b[201~\t\x1b[A", "\t\x1b[A"},
      {"sequences and control bytes inside it too", "\x1b[200~a", false,
       "\x01\x1b[D\x1b[B\x7f\r\x1b[201~x", "x"},
      {"nothing when no paste is under way", "a", false, "\x1b[200~b\x1b[201~c", "bc"},
      {"a paste that starts with the next key", "", true, "\x1b[200~SHOW\tT ;\r\x1b[201~\t", "\t"},
      {"a key next is handed on, and a later paste stays", "", true, "x\x1b[200~y\x1b[201~", "xy"},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyFilter filter(kKnown);
    filtered(filter, c.before);
    filter.dropPaste(c.orNext);
    EXPECT_EQ(filtered(filter, c.input), c.output);
    EXPECT_FALSE(filter.pasting());
  }
  // A key the filter had started to hand on goes with the paste: the
  // quote before a pasted control byte never reaches the next line alone.
  KeyFilter filter(kKnown);
  const std::string input =
      "\x1b[200~\x01"
      "b\x1b[201~z";
  size_t at = 0;
  const KeyFilter::ByteSource source = sourceOf(input, at);
  char byte = 0;
  ASSERT_EQ(filter.next(source, byte), 1);
  EXPECT_EQ(byte, KeyFilter::kQuote);
  filter.dropPaste(false);
  ASSERT_EQ(filter.next(source, byte), 1);
  EXPECT_EQ(byte, 'z');
}

TEST(KeyFilterTest, APasteEndedWithoutItsMarkerLeavesKeysAsKeys) {
  KeyFilter filter(kKnown);
  EXPECT_EQ(filtered(filter, "\x1b[200~a\t"), "a\x16\t");
  ASSERT_TRUE(filter.pasting());
  filter.endPaste();
  EXPECT_FALSE(filter.pasting());
  EXPECT_EQ(filtered(filter, "\t\x01\x1b[A"), "\t\x01\x1b[A");
}

// In the editor's history search every key led by an Escape gets one more in
// front, which ends the search; the key then acts as a key of its own.
TEST(KeyFilterTest, KeysInTheSearchEndItFirst) {
  const FilterCase cases[] = {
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
  for (const FilterCase& c : cases) {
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
  const std::string alphabet("\x1b\x1b\x1b[[O1;35~ADdPx\r\t\0$ ^\x16\n", 24);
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
