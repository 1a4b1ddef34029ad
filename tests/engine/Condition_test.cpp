#include "engine/Condition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Output.h"
#include "tests/support/Tables.h"

namespace {

// Columns k (INTEGER, key), v (VARCHAR of length 8), k again (VARCHAR(3)).
Relation sample() {
  return makeTable("t",
                   {Attribute("k", "INTEGER", true), Attribute("v", "VARCHAR", false, 8),
                    Attribute("k", "VARCHAR(3)", false, 3)},
                   {{"5", "x", "a"},
                    {"05", "y", "5"},
                    {"5", "x", "a"},
                    {"5 ", "z", "5"},
                    {"A", "w", "5"},
                    {"a", "v", "b"},
                    {"", "u", "c"}});
}

// Checks that `result` has the columns of `table` (name, type, key flag,
// declared length), each holding as many cells as the result has tuples.
void expectSameColumns(const Relation& result, const Relation& table) {
  ASSERT_EQ(result.getSize(), table.getSize());
  for (int i = 0; i < table.getSize(); ++i) {
    SCOPED_TRACE("column " + std::to_string(i));
    EXPECT_EQ(result[i].getName(), table[i].getName());
    EXPECT_EQ(result[i].getType(), table[i].getType());
    EXPECT_EQ(result[i].isKey(), table[i].isKey());
    EXPECT_EQ(result[i].getLength(), table[i].getLength());
    EXPECT_EQ(result[i].getSize(), result.tupleCount());
  }
}

TEST(ConditionTest, KeepsExactlyTheEqualTuplesInOrder) {
  struct Case {
    std::string column;
    std::string value;
    std::vector<Tuple> expected;
  };
  const Case cases[] = {
      // Duplicates stay; "05" and "5 " are not "5".
      {"k", "5", {{"5", "x", "a"}, {"5", "x", "a"}}},
      {"k", "05", {{"05", "y", "5"}}},
      {"k", "a", {{"a", "v", "b"}}},  // case-sensitive: "A" is not "a"
      {"k", "", {{"", "u", "c"}}},
      {"k", "nothing", {}},
      {"v", "x", {{"5", "x", "a"}, {"5", "x", "a"}}},
  };
  const Relation table = sample();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column + " = \"" + c.value + "\"");
    CapturedStdout captured;
    Relation result = equality(c.column, c.value, table);
    EXPECT_EQ(captured.take(), "");
    EXPECT_EQ(result.getTableName(), "TEMP");
    expectSameColumns(result, table);
    EXPECT_EQ(tuplesOf(result), c.expected);
  }
  EXPECT_EQ(tuplesOf(table), tuplesOf(sample()));
}

// Cells that share the value's size and its first and last characters
// differ from it only inside: every character between must be compared.
TEST(ConditionTest, CellsAlikeAtBothEndsAreComparedWhole) {
  const std::vector<std::string> cells = {"a",    "b",    "ab",    "aa",   "bb",   "acb",
                                          "aXb",  "abb",  "aab",   "abcd", "aXcd", "abXd",
                                          "abcX", "Xbcd", "abcde", "abXde"};
  std::vector<Tuple> rows;
  for (size_t i = 0; i < cells.size(); ++i) {
    rows.push_back({cells[i], std::to_string(i)});
  }
  const Relation table =
      makeTable("t", {Attribute("s", "VARCHAR", false, 8), Attribute("n", "INTEGER", false)}, rows);
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE("s = \"" + cells[i] + "\"");
    const Relation result = equality("s", cells[i], table);
    EXPECT_EQ(tuplesOf(result), (std::vector<Tuple>{{cells[i], std::to_string(i)}}));
  }
}

TEST(ConditionTest, FirstColumnOfTheNameDecides) {
  // The third column is also named k; its "5" cells must not be selected.
  Relation result = equality("k", "5", sample());
  EXPECT_EQ(result.tupleCount(), 2);
  for (const Tuple& tuple : tuplesOf(result)) {
    EXPECT_EQ(tuple[0], "5");
  }
}

TEST(ConditionTest, EveryCellEqualKeepsEveryTuple) {
  Relation table("t", {Attribute("a", "INTEGER", false), Attribute("b", "INTEGER", false)});
  for (const char* b : {"1", "2", "1"}) {
    table.insertTuple({"same", b});
  }
  EXPECT_EQ(tuplesOf(equality("a", "same", table)), tuplesOf(table));
}

TEST(ConditionTest, MissingColumnPrintsTheMessageAndKeepsTheColumnsEmpty) {
  const Relation table = sample();
  CapturedStdout captured;
  Relation result = equality("K", "5", table);
  EXPECT_EQ(captured.take(), "Failure to return: the requested attribute does not exist.");
  EXPECT_EQ(result.getTableName(), "TEMP");
  expectSameColumns(result, table);
  EXPECT_EQ(result.tupleCount(), 0);

  Relation none = equality("k", "5", Relation("empty"));
  EXPECT_EQ(captured.take(), "Failure to return: the requested attribute does not exist.");
  EXPECT_EQ(none.getTableName(), "TEMP");
  EXPECT_EQ(none.getSize(), 0);
}

TEST(ConditionTest, ShortColumnsReadAsEmptyCells) {
  // Columns of unequal length, as a table built from loose columns can have:
  // the key column decides the positions and the result is regular.
  Relation table("t", {withCells(Attribute("s", "INTEGER", false), {"only"}),
                       withCells(Attribute("k", "INTEGER", false), {"1", "2", "1"})});
  Relation result = equality("k", "1", table);
  EXPECT_EQ(tuplesOf(result), (std::vector<Tuple>{{"only", "1"}, {"", "1"}}));
  EXPECT_EQ(result[0].getSize(), 2);
}

}  // namespace
