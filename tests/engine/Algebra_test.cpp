#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/DBEngine.h"

namespace {

using Names = std::vector<std::string>;
using Rows = std::vector<Tuple>;

// A table named `name` whose columns are `columns`, filled with `rows`.
Relation table(const std::string& name, std::vector<Attribute> columns, const Rows& rows) {
  Relation relation(name, std::move(columns));
  for (const Tuple& row : rows) {
    relation.insertTuple(row);
  }
  return relation;
}

// A table with VARCHAR(10) columns named `names`.
Relation table(const std::string& name, const Names& names, const Rows& rows) {
  std::vector<Attribute> columns;
  for (const std::string& column : names) {
    columns.emplace_back(column, "VARCHAR", false, 10);
  }
  return table(name, columns, rows);
}

Rows tuples(const Relation& relation) {
  Rows result;
  result.reserve(static_cast<size_t>(relation.tupleCount()));
  for (int i = 0; i < relation.tupleCount(); ++i) {
    result.push_back(relation.getTuple(i));
  }
  return result;
}

// Name, type, key flag and declared length of every column.
std::vector<std::string> shape(const Relation& relation) {
  std::vector<std::string> result;
  for (const Attribute& column : relation.columns()) {
    result.push_back(column.getName() + " " + column.getType() + " " +
                     (column.isKey() ? "key " : "") + std::to_string(column.getLength()));
  }
  return result;
}

void expectRegular(const Relation& relation) {
  for (const Attribute& column : relation.columns()) {
    EXPECT_EQ(column.getSize(), relation.tupleCount()) << column.getName();
  }
}

// Columns id (INTEGER key), name (VARCHAR 8), name again (VARCHAR(4)).
Relation people() {
  return table("people",
               {Attribute("id", "INTEGER", true), Attribute("name", "VARCHAR", false, 8),
                Attribute("name", "VARCHAR(4)", false, 4)},
               {{"1", "ann", "a"}, {"2", "bob", "b"}, {"1", "ann", "a"}});
}

TEST(AlgebraTest, SelectionIsEqualityAndLeavesTheEngineAlone) {
  DBEngine engine;
  engine.createTable(people());
  Relation result = engine.selection("id", "1", engine.getTableFromName("people"));
  EXPECT_EQ(result.getTableName(), "TEMP");
  EXPECT_EQ(shape(result), shape(people()));
  EXPECT_EQ(tuples(result), (Rows{{"1", "ann", "a"}, {"1", "ann", "a"}}));
  ASSERT_EQ(engine.getRelations().size(), 1u);
  EXPECT_EQ(tuples(engine.getRelations()[0]), tuples(people()));

  testing::internal::CaptureStdout();
  Relation missing = engine.selection("ID", "1", people());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failure to return: the requested attribute does not exist.");
  EXPECT_EQ(missing.getTableName(), "TEMP");
  EXPECT_EQ(shape(missing), shape(people()));
  EXPECT_EQ(missing.tupleCount(), 0);
}

TEST(AlgebraTest, ProjectionFollowsTheRequestedNames) {
  struct Case {
    const char* label;
    Names names;
    std::vector<std::string> shape;
    Rows rows;
  };
  const Case cases[] = {
      {"empty list", {}, {}, {}},
      {"one name", {"id"}, {"id INTEGER key 0"}, {{"1"}, {"2"}, {"1"}}},
      {"shared name gives both columns",
       {"name"},
       {"name VARCHAR 8", "name VARCHAR(4) 4"},
       {{"ann", "a"}, {"bob", "b"}, {"ann", "a"}}},
      {"reverse order and a repeat",
       {"name", "id", "name"},
       {"name VARCHAR 8", "name VARCHAR(4) 4", "id INTEGER key 0", "name VARCHAR 8",
        "name VARCHAR(4) 4"},
       {{"ann", "a", "1", "ann", "a"},
        {"bob", "b", "2", "bob", "b"},
        {"ann", "a", "1", "ann", "a"}}},
      {"unknown and miscased names skipped",
       {"nope", "ID", "id"},
       {"id INTEGER key 0"},
       {{"1"}, {"2"}, {"1"}}},
  };
  DBEngine engine;
  const Relation source = people();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::internal::CaptureStdout();
    Relation result = engine.projection(c.names, source);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result.getTableName(), "people Projection");
    EXPECT_EQ(shape(result), c.shape);
    EXPECT_EQ(tuples(result), c.rows);
    expectRegular(result);
  }
  EXPECT_EQ(tuples(source), tuples(people()));
}

TEST(AlgebraTest, ProductJoinsEveryTupleOfTheFirstWithEveryTupleOfTheSecond) {
  DBEngine engine;
  const Relation first =
      table("f", {Attribute("a", "INTEGER", true), Attribute("b", "VARCHAR", false, 3)},
            {{"1", "x"}, {"2", "y"}, {"2", "y"}});
  const Relation second = table("s", {Attribute("a", "VARCHAR(9)", false, 9)}, {{"p"}, {"q"}});
  testing::internal::CaptureStdout();
  Relation result = engine.product("fs", first, second);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result.getTableName(), "fs");
  EXPECT_EQ(result.getSize(), 3);
  EXPECT_EQ(shape(result),
            (std::vector<std::string>{"a INTEGER key 0", "b VARCHAR 3", "a VARCHAR(9) 9"}));
  EXPECT_EQ(tuples(result), (Rows{{"1", "x", "p"},
                                  {"1", "x", "q"},
                                  {"2", "y", "p"},
                                  {"2", "y", "q"},
                                  {"2", "y", "p"},
                                  {"2", "y", "q"}}));
  expectRegular(result);

  Relation reversed = engine.product("sf", second, first);
  EXPECT_EQ(tuples(reversed), (Rows{{"p", "1", "x"},
                                    {"p", "2", "y"},
                                    {"p", "2", "y"},
                                    {"q", "1", "x"},
                                    {"q", "2", "y"},
                                    {"q", "2", "y"}}));
}

TEST(AlgebraTest, ProductWithAnEmptyTableHasTheColumnsAndNoCells) {
  DBEngine engine;
  const Relation full = table("full", Names{"a", "b"}, {{"1", "2"}, {"3", "4"}});
  const Relation empty = table("empty", Names{"c"}, {});
  const Relation bare("bare");
  struct Case {
    const char* label;
    const Relation& first;
    const Relation& second;
    Names names;
  };
  const Case cases[] = {
      {"empty second", full, empty, {"a", "b", "c"}},
      {"empty first", empty, full, {"c", "a", "b"}},
      {"second without columns", full, bare, {"a", "b"}},
      {"both without columns", bare, bare, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Relation result = engine.product("p", c.first, c.second);
    EXPECT_EQ(result.getAttributeNames(), c.names);
    EXPECT_EQ(result.tupleCount(), 0);
    expectRegular(result);
  }
}

TEST(AlgebraTest, ProductReadsColumnsOfUnequalLengthByTheFirstColumn) {
  // Loose columns of 2, 1 and 3 cells: the second table has 2 tuples, the
  // missing cell reads as "" and the third cell of z is not reached.
  auto column = [](const std::string& name, const std::vector<std::string>& cells) {
    Attribute attribute(name, "INTEGER", false);
    for (const std::string& cell : cells) {
      attribute.addCell(cell);
    }
    return attribute;
  };
  const Relation uneven(
      "u", {column("x", {"x0", "x1"}), column("y", {"y0"}), column("z", {"z0", "z1", "z2"})});
  const Relation first = table("f", Names{"a"}, {{"1"}, {"2"}});
  DBEngine engine;
  Relation result = engine.product("p", first, uneven);
  EXPECT_EQ(tuples(result), (Rows{{"1", "x0", "y0", "z0"},
                                  {"1", "x1", "", "z1"},
                                  {"2", "x0", "y0", "z0"},
                                  {"2", "x1", "", "z1"}}));
  expectRegular(result);
}

TEST(AlgebraTest, RenameChecksBothListsThenRenamesByPosition) {
  struct Case {
    const char* label;
    Names oldNames;
    Names newNames;
    std::string message;
    Names names;
  };
  const std::string kLength = "FAILURE TO RENAME: number of attributes do not match.\n";
  const std::string kNames =
      "FAILURE TO RENAME: the attributes to be renamed do not exist in the relation.\n";
  const Case cases[] = {
      {"chain of names", {"P", "Q"}, {"Q", "R"}, "", {"Q", "R"}},
      {"swap", {"P", "Q"}, {"Q", "P"}, "", {"Q", "P"}},
      {"same names", {"P", "Q"}, {"P", "Q"}, "", {"P", "Q"}},
      {"lengths differ, names right", {"P", "Q"}, {"X"}, kLength, {"P", "Q"}},
      {"lengths differ, names wrong too", {"nope"}, {"X", "Y"}, kLength, {"P", "Q"}},
      {"partial list", {"P"}, {"X"}, kNames, {"P", "Q"}},
      {"wrong order", {"Q", "P"}, {"X", "Y"}, kNames, {"P", "Q"}},
      {"wrong case", {"p", "Q"}, {"X", "Y"}, kNames, {"P", "Q"}},
      {"empty lists", {}, {}, kNames, {"P", "Q"}},
  };
  DBEngine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Relation relation =
        table("t", {Attribute("P", "INTEGER", true), Attribute("Q", "VARCHAR", false, 5)},
              {{"1", "a"}, {"2", "b"}});
    testing::internal::CaptureStdout();
    engine.rename(relation, c.oldNames, c.newNames);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(relation.getAttributeNames(), c.names);
    EXPECT_EQ(relation[0].getType(), "INTEGER");
    EXPECT_TRUE(relation[0].isKey());
    EXPECT_EQ(relation[1].getLength(), 5);
    EXPECT_EQ(tuples(relation), (Rows{{"1", "a"}, {"2", "b"}}));
  }
}

TEST(AlgebraTest, RenameReachesEveryColumnOfASharedName) {
  DBEngine engine;
  Relation relation = table("t", Names{"P", "P"}, {});
  engine.rename(relation, {"P", "P"}, {"X", "Y"});
  EXPECT_EQ(relation.getAttributeNames(), (Names{"X", "Y"}));

  Relation bare("bare");
  testing::internal::CaptureStdout();
  engine.rename(bare, {}, {});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(AlgebraTest, UnionAppendsTheNewTuplesOfTheSecondOnce) {
  DBEngine engine;
  const Relation first =
      table("first", {Attribute("a", "INTEGER", true), Attribute("b", "VARCHAR", false, 4)},
            {{"1", "x"}, {"2", "y"}, {"1", "x"}});
  const Relation second =
      table("second", {Attribute("a", "VARCHAR(2)", false, 2), Attribute("b", "INTEGER", false)},
            {{"3", "z"},
             {"2", "y"},
             {"3", "z"},
             {"1", "y"},
             {"2", "x"},
             {"ab", "c"},
             {"a", "bc"},
             {"1", "x"}});
  testing::internal::CaptureStdout();
  Relation result = engine.setUnion(first, second);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result.getTableName(), "first");
  EXPECT_EQ(shape(result), shape(first));
  EXPECT_EQ(tuples(result), (Rows{{"1", "x"},
                                  {"2", "y"},
                                  {"1", "x"},
                                  {"3", "z"},
                                  {"1", "y"},
                                  {"2", "x"},
                                  {"ab", "c"},
                                  {"a", "bc"}}));
  expectRegular(result);

  // A table with itself gives itself, its own duplicates included.
  EXPECT_EQ(tuples(engine.setUnion(first, first)), tuples(first));
  // With an empty first table, the second loses only its repeats.
  EXPECT_EQ(
      tuples(engine.setUnion(table("e", Names{"a", "b"}, {}), second)),
      (Rows{{"3", "z"}, {"2", "y"}, {"1", "y"}, {"2", "x"}, {"ab", "c"}, {"a", "bc"}, {"1", "x"}}));
}

TEST(AlgebraTest, UnionOfIncompatibleTablesReturnsTheFirst) {
  DBEngine engine;
  const std::string kMessage =
      "Failure to union: the relations are not union-compatible.\nreturning the first relation.\n";
  const Relation first = table("first", Names{"a", "b"}, {{"1", "2"}, {"1", "2"}});
  const Relation others[] = {
      table("other order", Names{"b", "a"}, {{"3", "4"}}),
      table("fewer", Names{"a"}, {{"3"}}),
      table("more", Names{"a", "b", "c"}, {{"3", "4", "5"}}),
      table("case", Names{"a", "B"}, {{"3", "4"}}),
      Relation("bare"),
  };
  for (const Relation& other : others) {
    SCOPED_TRACE(other.getTableName());
    testing::internal::CaptureStdout();
    Relation result = engine.setUnion(first, other);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kMessage);
    EXPECT_EQ(result.getTableName(), "first");
    EXPECT_EQ(shape(result), shape(first));
    EXPECT_EQ(tuples(result), tuples(first));
  }

  testing::internal::CaptureStdout();
  Relation bare = engine.setUnion(Relation("x"), Relation("y"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(bare.getTableName(), "x");
  EXPECT_EQ(bare.getSize(), 0);
}

using Cells = std::vector<std::vector<std::string>>;

// A table with VARCHAR(10) columns named `names`, column j holding cells[j]:
// the columns may differ in length.
Relation uneven(const std::string& name, const Names& names, const Cells& cells) {
  std::vector<Attribute> columns;
  for (size_t j = 0; j < names.size(); ++j) {
    Attribute column(names[j], "VARCHAR", false, 10);
    for (const std::string& cell : cells[j]) {
      column.addCell(cell);
    }
    columns.push_back(std::move(column));
  }
  return Relation(name, std::move(columns));
}

Cells cellsOf(const Relation& relation) {
  Cells result;
  for (const Attribute& column : relation.columns()) {
    result.push_back(column.cells());
  }
  return result;
}

TEST(AlgebraTest, UnionOnUnevenColumnsComparesWithTheResultAsItGrows) {
  // Each tuple of the second is compared with getTuple(0 .. count-1) of the
  // result, where count is the length of the result's first column and a
  // column too short reads as "".
  struct Case {
    const char* name;
    Cells first;
    Cells second;
    Cells result;
  };
  const Case cases[] = {
      {"a longer second column lines up with appended tuples",
       {{"x"}, {"y", "z"}},
       {{"p", "p", "p"}, {"q", "z", "q"}},
       {{"x", "p", "p"}, {"y", "z", "q", "q"}}},
      {"a shorter second column reads as empty",
       {{"x", "w"}, {"y"}},
       {{"w", "w"}, {"", "q"}},
       {{"x", "w", "w"}, {"y", "q"}}},
      {"an empty first column: no tuple to compare with at first",
       {{}, {"y"}},
       {{"a", "a"}, {"y", "y"}},
       {{"a"}, {"y", "y"}}},
      {"an uneven second with an even first",
       {{"1"}, {"2"}},
       {{"3", "1", "1"}, {"4"}},
       {{"1", "3", "1"}, {"2", "4", ""}}},
      {"an uneven second whose short column hides a repeat",
       {{"1", "5"}, {"", "6"}},
       {{"1", "5"}, {}},
       {{"1", "5", "5"}, {"", "6", ""}}},
  };
  DBEngine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Relation first = uneven("first", Names{"A", "B"}, c.first);
    const Relation second = uneven("second", Names{"A", "B"}, c.second);
    testing::internal::CaptureStdout();
    const Relation result = engine.setUnion(first, second);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result.getTableName(), "first");
    EXPECT_EQ(shape(result), shape(first));
    EXPECT_EQ(cellsOf(result), c.result);
  }
}

// The union's steps as stated, taken one by one.
Relation unionBySteps(const Relation& first, const Relation& second) {
  Relation result = first;
  for (int i = 0; i < second.tupleCount(); ++i) {
    const Tuple tuple = second.getTuple(i);
    bool present = false;
    for (int j = 0; j < result.tupleCount(); ++j) {
      present = present || result.getTuple(j) == tuple;
    }
    if (!present) {
      result.insertTuple(tuple);
    }
  }
  return result;
}

TEST(AlgebraTest, UnionOfRandomTablesFollowsTheSteps) {
  // Small tables of few distinct cells, even or not, in either position.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> length(0, 6);
  std::uniform_int_distribution<int> cell(0, 2);
  auto fill = [&](const std::string& name, bool even) {
    const int rows = length(random);
    Cells cells(3);
    for (std::vector<std::string>& column : cells) {
      const int count = even ? rows : length(random);
      for (int i = 0; i < count; ++i) {
        column.emplace_back(static_cast<size_t>(cell(random)), 'v');
      }
    }
    return uneven(name, Names{"a", "b", "c"}, cells);
  };
  DBEngine engine;
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const Relation first = fill("first", round % 4 == 0);
    const Relation second = fill("second", round % 4 == 1);
    ASSERT_EQ(cellsOf(engine.setUnion(first, second)), cellsOf(unionBySteps(first, second)));
  }
}

TEST(AlgebraTest, UnionOfLargeTablesMatchesAPlainSetOfTuples) {
  // Enough tuples, most of them repeated, to fill and probe the hash set
  // far beyond its first size.
  std::mt19937 random(7);
  auto fill = [&random](const std::string& name, int count) {
    Relation relation = table(name, Names{"a", "b", "c"}, {});
    // 2400 distinct tuples: the first table holds about seven in ten of them.
    std::uniform_int_distribution<int> cell(0, 199);
    for (int i = 0; i < count; ++i) {
      relation.insertTuple({std::to_string(cell(random)), std::to_string(cell(random) % 3),
                            std::string(static_cast<size_t>(cell(random) % 4), 'x')});
    }
    return relation;
  };
  const Relation first = fill("first", 3000);
  const Relation second = fill("second", 20000);

  Rows expected = tuples(first);
  std::set<Tuple> seen(expected.begin(), expected.end());
  for (const Tuple& tuple : tuples(second)) {
    if (seen.insert(tuple).second) {
      expected.push_back(tuple);
    }
  }
  DBEngine engine;
  Relation result = engine.setUnion(first, second);
  EXPECT_EQ(tuples(result), expected);
  expectRegular(result);
}

}  // namespace
