#include "engine/Condition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<Tuple> tuples(const Relation& relation) {
  std::vector<Tuple> result;
  result.reserve(static_cast<size_t>(relation.tupleCount()));
  for (int i = 0; i < relation.tupleCount(); ++i) {
    result.push_back(relation.getTuple(i));
  }
  return result;
}

// Columns k (INTEGER, key), v (VARCHAR of length 8), k again (VARCHAR(3)).
Relation sample() {
  Relation table("t", {Attribute("k", "INTEGER", true), Attribute("v", "VARCHAR", false, 8),
                       Attribute("k", "VARCHAR(3)", false, 3)});
  const std::vector<Tuple> rows = {{"5", "x", "a"},  {"05", "y", "5"}, {"5", "x", "a"},
                                   {"5 ", "z", "5"}, {"A", "w", "5"},  {"a", "v", "b"},
                                   {"", "u", "c"}};
  for (const Tuple& row : rows) {
    table.insertTuple(row);
  }
  return table;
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
    testing::internal::CaptureStdout();
    Relation result = equality(c.column, c.value, table);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result.getTableName(), "TEMP");
    expectSameColumns(result, table);
    EXPECT_EQ(tuples(result), c.expected);
  }
  EXPECT_EQ(tuples(table), tuples(sample()));
}

TEST(ConditionTest, FirstColumnOfTheNameDecides) {
  // The third column is also named k; its "5" cells must not be selected.
  Relation result = equality("k", "5", sample());
  EXPECT_EQ(result.tupleCount(), 2);
  for (const Tuple& tuple : tuples(result)) {
    EXPECT_EQ(tuple[0], "5");
  }
}

TEST(ConditionTest, EveryCellEqualKeepsEveryTuple) {
  Relation table("t", {Attribute("a", "INTEGER", false), Attribute("b", "INTEGER", false)});
  for (const char* b : {"1", "2", "1"}) {
    table.insertTuple({"same", b});
  }
  EXPECT_EQ(tuples(equality("a", "same", table)), tuples(table));
}

TEST(ConditionTest, MissingColumnPrintsTheMessageAndKeepsTheColumnsEmpty) {
  const Relation table = sample();
  testing::internal::CaptureStdout();
  Relation result = equality("K", "5", table);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failure to return: the requested attribute does not exist.");
  EXPECT_EQ(result.getTableName(), "TEMP");
  expectSameColumns(result, table);
  EXPECT_EQ(result.tupleCount(), 0);

  testing::internal::CaptureStdout();
  Relation none = equality("k", "5", Relation("empty"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failure to return: the requested attribute does not exist.");
  EXPECT_EQ(none.getTableName(), "TEMP");
  EXPECT_EQ(none.getSize(), 0);
}

TEST(ConditionTest, ShortColumnsReadAsEmptyCells) {
  // Columns of unequal length, as a table built from loose columns can have:
  // the key column decides the positions and the result is regular.
  Attribute key("k", "INTEGER", false);
  for (const char* cell : {"1", "2", "1"}) {
    key.addCell(cell);
  }
  Attribute shorter("s", "INTEGER", false);
  shorter.addCell("only");
  Relation table("t", {shorter, key});
  Relation result = equality("k", "1", table);
  EXPECT_EQ(tuples(result), (std::vector<Tuple>{{"only", "1"}, {"", "1"}}));
  EXPECT_EQ(result[0].getSize(), 2);
}

}  // namespace
