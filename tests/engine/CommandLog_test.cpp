#include "engine/CommandLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Output.h"

using dbshell::internal::CommandLog;

namespace {

std::string written(const CommandLog& log) {
  std::ostringstream out;
  EXPECT_TRUE(log.writeTo(out));
  return out.str();
}

std::string fileText(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Each case's lines are appended, and written back as the lines, each
// followed by "\n": across block edges, longer than a block, empty.
TEST(CommandLogTest, WritesEveryLineInOrder) {
  const size_t block = CommandLog::kBlockSize;
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no line", {}},
      {"empty lines", {"", "", ""}},
      {"short lines", {"SHOW Food ;", "", "x\r"}},
      {"a line ends the block", {std::string(block - 1, 'a'), "next"}},
      {"a line runs over the edge", {std::string(block - 3, 'a'), "over the edge", "after"}},
      {"the newline is the first byte of a block", {std::string(block, 'b'), "c"}},
      {"a line longer than a block", {"before", std::string(3 * block + 17, 'd'), "after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLog log;
    std::string expected;
    for (const std::string& line : c.lines) {
      log.append(line);
      expected += line;
      expected += '\n';
    }
    EXPECT_EQ(log.size(), expected.size());
    EXPECT_EQ(firstDifference(written(log), expected), "none");
  }
}

// Lines that share prefixes of every length with the line before them, long
// and short, across many block edges: written back as they came.
TEST(CommandLogTest, LinesSharingPrefixesAreWrittenBackWhole) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter('a', 'c');
  std::uniform_int_distribution<int> shortLength(0, 12);
  std::uniform_int_distribution<int> kind(0, 99);
  CommandLog log;
  std::string expected;
  std::string previous;
  for (int i = 0; i < 200000; ++i) {
    std::string line;
    const int k = kind(random);
    if (k < 60) {
      // Part of the line before, then new bytes.
      line = previous.substr(0, std::uniform_int_distribution<size_t>(0, previous.size())(random));
    } else if (k == 99) {
      line.assign(std::uniform_int_distribution<size_t>(100, 3000)(random), 'x');
    }
    for (int n = shortLength(random); n > 0; --n) {
      line += static_cast<char>(letter(random));
    }
    log.append(line);
    expected += line;
    expected += '\n';
    previous = line;
  }
  ASSERT_GT(log.storedSize(), 2 * CommandLog::kBlockSize);
  EXPECT_EQ(log.size(), expected.size());
  EXPECT_EQ(firstDifference(written(log), expected), "none");
}

// The INSERTs of a bulk load begin as the first of them does: they are
// stored in well under two thirds of what they write.
TEST(CommandLogTest, SimilarLinesAreStoredInFewerBytes) {
  CommandLog log;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    const std::string n = std::to_string(i);
    std::string line = "INSERT INTO t VALUES FROM ( \"a";
    line += n;
    line += "\" , \"b";
    line += n;
    line += "\" , \"c";
    line += n;
    line += "\" ) ;";
    log.append(line);
    expected += line + "\n";
  }
  EXPECT_EQ(firstDifference(written(log), expected), "none");
  EXPECT_LT(log.storedSize(), log.size() * 2 / 3);
}

// A random line: mostly a piece of the line before and new bytes, at times
// empty, at times longer than a block; any byte may come, CR, LF and NUL
// most often.
std::string randomLine(std::mt19937& random, const std::string& previous) {
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> special(0, 3);
  const int k = kind(random);
  if (k < 5) {
    return "";
  }
  std::string line;
  size_t fresh = std::uniform_int_distribution<size_t>(0, 40)(random);
  if (k < 70) {
    line = previous.substr(0, std::uniform_int_distribution<size_t>(0, previous.size())(random));
  } else if (k < 72) {
    fresh = std::uniform_int_distribution<size_t>(CommandLog::kBlockSize / 2,
                                                  3 * CommandLog::kBlockSize)(random);
  } else if (k < 74) {
    fresh = std::uniform_int_distribution<size_t>(CommandLog::kMaxReference - 8,
                                                  CommandLog::kMaxReference + 8)(random);
  }
  for (size_t i = 0; i < fresh; ++i) {
    const int s = special(random);
    line += s == 0 ? "\r\n\0"[std::uniform_int_distribution<int>(0, 2)(random)]
                   : static_cast<char>(s == 1 ? byte(random) : 'a' + byte(random) % 3);
  }
  return line;
}

// Random logs, each across many compressed blocks, with lines longer than a
// block, of about a reference's length, empty, and holding CR, LF and NUL:
// written back byte for byte, from blocks that are held compressed.
TEST(CommandLogTest, RandomLogsRoundTripThroughCompressedBlocks) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    CommandLog log;
    std::string expected;
    std::string previous;
    while (log.storedSize() < 6 * CommandLog::kBlockSize) {
      const std::string line = randomLine(random, previous);
      log.append(line);
      expected += line;
      expected += '\n';
      previous = line;
    }
    EXPECT_EQ(log.size(), expected.size());
    EXPECT_EQ(firstDifference(written(log), expected), "none");
  }
}

// The INSERTs of a bulk load, compressed in full blocks, take well under a
// half of their stored bytes, the raw block that fills included.
TEST(CommandLogTest, FullBlocksAreHeldCompressed) {
  CommandLog log;
  for (int i = 0; i < 200000; ++i) {
    const std::string n = std::to_string(i);
    log.append("INSERT INTO t VALUES FROM ( \"v" + n + "\" , \"w" + std::to_string(i % 977) +
               "\" , \"x" + std::to_string(i % 13) + "\" ) ;");
  }
  ASSERT_GT(log.storedSize(), 8 * CommandLog::kBlockSize);
  EXPECT_LT(log.heldSize(), log.storedSize() / 2);
}

// Marks taken and rolled back to at random points, across compressed
// blocks, lines longer than a block and changes of the reference: after
// each rollback the log has the size and stored bytes it had at its mark,
// and writes exactly the lines kept; the lines after it are kept as well.
TEST(CommandLogTest, RollbackPutsTheLogBackAsAtTheMark) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(std::mt19937::result_type{seed} * 31);
    std::uniform_int_distribution<int> action(0, 99);
    struct Kept {
      CommandLog::Mark mark;
      size_t size;
      size_t stored;
    };
    std::vector<Kept> marks;
    CommandLog log;
    std::string expected;
    std::string previous;
    int rollbacks = 0;
    size_t most = 0;
    for (int step = 0; step < 2500; ++step) {
      const int a = action(random);
      if (a < 10) {
        marks.push_back({log.mark(), expected.size(), log.storedSize()});
      } else if (a < 13 && !marks.empty()) {
        const size_t back = std::uniform_int_distribution<size_t>(0, marks.size() - 1)(random);
        const Kept kept = marks[back];
        marks.resize(back);
        log.rollback(kept.mark);
        expected.resize(kept.size);
        ++rollbacks;
        ASSERT_EQ(log.size(), kept.size) << step;
        ASSERT_EQ(log.storedSize(), kept.stored) << step;
        if (rollbacks % 8 == 0) {
          ASSERT_EQ(firstDifference(written(log), expected), "none") << step;
        }
        previous = expected.empty() ? "" : "INSERT";
      } else {
        const std::string line = randomLine(random, previous);
        log.append(line);
        expected += line;
        expected += '\n';
        previous = line;
        most = std::max(most, log.storedSize());
      }
    }
    EXPECT_GT(rollbacks, 10);
    EXPECT_GT(most, 2 * CommandLog::kBlockSize);
    EXPECT_EQ(log.size(), expected.size());
    EXPECT_EQ(firstDifference(written(log), expected), "none");
  }
}

// A rollback of one line that became the reference puts the reference before
// it back: the line after it is stored as it would have been without it.
TEST(CommandLogTest, RollbackOfOneLineKeepsTheReference) {
  const std::string first = "INSERT INTO Food VALUES FROM ( \"a\" , \"b\" ) ;";
  const std::string second = "INSERT INTO Food VALUES FROM ( \"c\" , \"d\" ) ;";
  CommandLog with;
  with.append(first);
  const CommandLog::Mark at = with.mark();
  with.append("SHOW something else entirely, long enough to be a reference ;");
  with.rollback(at);
  with.append(second);
  CommandLog without;
  without.append(first);
  without.append(second);
  EXPECT_EQ(with.storedSize(), without.storedSize());
  EXPECT_EQ(written(with), first + "\n" + second + "\n");
}

TEST(CommandLogTest, LinesMayHoldAnyByte) {
  CommandLog log;
  const std::string line("a\0b\tc", 5);
  log.append(line);
  EXPECT_EQ(written(log), line + "\n");
}

TEST(CommandLogTest, WriteFileReplacesTheFile) {
  const std::string name = testing::TempDir() + "CommandLogTest.txt";
  {
    std::ofstream old(name, std::ios::binary);
    old << "an older and longer text\nthat must go\n";
  }
  CommandLog empty;
  ASSERT_TRUE(empty.writeFile(name));
  EXPECT_EQ(fileText(name), "");

  CommandLog log;
  log.append(std::string(CommandLog::kBlockSize + 5, 'x'));
  log.append("SAVE t ;");
  ASSERT_TRUE(log.writeFile(name));
  EXPECT_EQ(fileText(name), std::string(CommandLog::kBlockSize + 5, 'x') + "\nSAVE t ;\n");
  std::remove(name.c_str());
}

TEST(CommandLogTest, WriteFileFailsWithoutWriting) {
  CommandLog log;
  log.append("line");
  EXPECT_FALSE(log.writeFile(testing::TempDir() + "no-such-directory/log.txt"));
  EXPECT_FALSE(log.writeFile(testing::TempDir()));
  const std::string withNul = testing::TempDir() + std::string("nul\0.txt", 8);
  EXPECT_FALSE(log.writeFile(withNul));
  std::ifstream truncatedName(testing::TempDir() + "nul");
  EXPECT_FALSE(truncatedName.is_open());
}

}  // namespace

// Lines appended after a mark and rolled back leave no trace: what is written
// and its size are those of a log that never had them, and so are the stored
// bytes while at most one of them became the reference (the reference is
// then put back, so later lines share the same prefixes).
TEST(CommandLogTest, RollbackForgetsTheLinesSinceTheMark) {
  const std::string big(CommandLog::kBlockSize + 100, 'q');
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> rolledBack;
    std::vector<std::string> after;
    bool sameStoredBytes;
  };
  const std::vector<Case> cases = {
      {"nothing since the mark", {"INSERT INTO t a ;"}, {}, {"INSERT INTO t b ;"}, true},
      {"a line sharing the reference",
       {"INSERT INTO t VALUES FROM ( 1 ) ;"},
       {"INSERT INTO t VALUES FROM ( 2 ) ;"},
       {"INSERT INTO t VALUES FROM ( 3 ) ;"},
       true},
      {"a line that became the reference",
       {"INSERT INTO t VALUES FROM ( 1 ) ;"},
       {"SHOW something else entirely ;"},
       {"INSERT INTO t VALUES FROM ( 3 ) ;"},
       true},
      {"the very first line", {}, {"CREATE TABLE t ( a INTEGER ) ;"}, {"CREATE TABLE u ;"}, true},
      {"a line into a new block",
       {"INSERT INTO t VALUES FROM ( 1 ) ;"},
       {big},
       {"INSERT INTO t VALUES FROM ( 2 ) ;", big},
       true},
      {"several references",
       {"INSERT INTO t VALUES FROM ( 1 ) ;"},
       {"SHOW a completely different line ;", "CLOSE yet another kind of line ;", big},
       {"CLOSE yet another kind of line ; again", "INSERT INTO t VALUES FROM ( 1 ) ;"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLog log;
    CommandLog model;
    std::string expected;
    for (const std::string& line : c.before) {
      log.append(line);
      model.append(line);
      expected += line + "\n";
    }
    const CommandLog::Mark mark = log.mark();
    for (const std::string& line : c.rolledBack) {
      log.append(line);
    }
    log.rollback(mark);
    EXPECT_EQ(log.size(), model.size());
    EXPECT_EQ(log.storedSize(), model.storedSize());
    for (const std::string& line : c.after) {
      log.append(line);
      model.append(line);
      expected += line + "\n";
    }
    EXPECT_EQ(firstDifference(written(log), expected), "none");
    EXPECT_EQ(log.size(), expected.size());
    if (c.sameStoredBytes) {
      EXPECT_EQ(log.storedSize(), model.storedSize());
    }
  }
}

// Marks taken one after another are rolled back to in turn, the later first.
TEST(CommandLogTest, RollbackToAnEarlierMarkAfterALaterOne) {
  CommandLog log;
  log.append("INSERT INTO t VALUES FROM ( 1 ) ;");
  const CommandLog::Mark first = log.mark();
  log.append("SHOW a line unlike the first ;");
  const CommandLog::Mark second = log.mark();
  log.append("CLOSE and one unlike both ;");
  log.rollback(second);
  EXPECT_EQ(written(log), "INSERT INTO t VALUES FROM ( 1 ) ;\nSHOW a line unlike the first ;\n");
  log.rollback(first);
  log.append("INSERT INTO t VALUES FROM ( 2 ) ;");
  EXPECT_EQ(written(log), "INSERT INTO t VALUES FROM ( 1 ) ;\nINSERT INTO t VALUES FROM ( 2 ) ;\n");
}
