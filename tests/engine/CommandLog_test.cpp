#include "engine/CommandLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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
    EXPECT_EQ(written(log), expected);
  }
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
