/*
 * Runs the relational operations of DBEngine (selection, projection, product, rename and union) on
 * small tables built in memory, and compares the name, column descriptions, tuples and printed
 * messages of the outcome with expected values. Each test creates its own engine and tables, so
 * none depends on another or on their order. Most expected results are written out by hand; the
 * larger unions are checked against a step-by-step model and a plain set. A recurring theme is
 * columns of unequal length, where the first column decides how many tuples a relation has.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "tests/support/Output.h"
#include "tests/support/Tables.h"

namespace {

using Names = std::vector<std::string>;
using Rows = std::vector<Tuple>;

// Name, type, key flag and declared length of every column.
std::vector<std::string> shape(const Relation& relation) {
  std::vector<std::string> result;
  for (const Attribute& column : relation.columns()) {
    // The key marker brings its own trailing space, so a key gives "id INTEGER key 0" and a plain
    // column "name VARCHAR 8". One string per column lets a single comparison cover order, type,
    // key flag and length.
    result.push_back(column.getName() + " " + column.getType() + " " +
                     (column.isKey() ? "key " : "") + std::to_string(column.getLength()));
  }
  return result;
}

// Checks that every column has exactly as many cells as the relation has tuples. Comparing tuples
// alone can miss a difference, because a missing cell reads as "" and cells beyond the first
// column's length are not reached. EXPECT rather than ASSERT lets one run name each column that is
// off.
void expectRegular(const Relation& relation) {
  for (const Attribute& column : relation.columns()) {
    EXPECT_EQ(column.getSize(), relation.tupleCount()) << column.getName();
  }
}

// Columns id (INTEGER key), name (VARCHAR 8), name again (VARCHAR(4)).
Relation people() {
  // The first and third tuples are equal on purpose, to show which operations keep duplicates, and
  // two columns share a name, to show how lookups by name treat that.
  return makeTable("people",
                   {Attribute("id", "INTEGER", true), Attribute("name", "VARCHAR", false, 8),
                    Attribute("name", "VARCHAR(4)", false, 4)},
                   {{"1", "ann", "a"}, {"2", "bob", "b"}, {"1", "ann", "a"}});
}

TEST(AlgebraTest, SelectionIsEqualityAndLeavesTheEngineAlone) {
  DBEngine engine;
  engine.createTable(people());
  // The id "1" occurs in the first and third tuples. Both must come back, in table order, since
  // selection does not remove duplicates.
  Relation result = engine.selection("id", "1", engine.getTableFromName("people"));
  EXPECT_EQ(result.getTableName(), "TEMP");
  EXPECT_EQ(shape(result), shape(people()));
  EXPECT_EQ(tuplesOf(result), (Rows{{"1", "ann", "a"}, {"1", "ann", "a"}}));
  // ASSERT stops the test here if the engine does not hold exactly one table; the next line
  // indexes element 0, which would be out of bounds on an empty list.
  ASSERT_EQ(engine.getRelations().size(), 1u);
  EXPECT_EQ(tuplesOf(engine.getRelations()[0]), tuplesOf(people()));

  // Capturing starts only now, so the text compared below comes from the failing selection alone.
  CapturedStdout captured;
  // "ID" differs from the existing "id" only in case, so this pins down case-sensitive matching.
  // The failure still yields a relation with all the source's columns, but with no tuples.
  Relation missing = engine.selection("ID", "1", people());
  EXPECT_EQ(captured.take(), "Failure to return: the requested attribute does not exist.");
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
  // The output follows the request list, not the table: each requested name adds every column
  // bearing it, and a repeated name adds them again. So name, id, name gives 2 + 1 + 2 = 5
  // columns. Duplicate tuples stay, as in {"1"}, {"2"}, {"1"}, and unknown names are dropped
  // without a message.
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
    CapturedStdout captured;
    Relation result = engine.projection(c.names, source);
    EXPECT_EQ(captured.take(), "");
    EXPECT_EQ(result.getTableName(), "people Projection");
    EXPECT_EQ(shape(result), c.shape);
    EXPECT_EQ(tuplesOf(result), c.rows);
    expectRegular(result);
  }
  // All cases share one source table, so this confirms that none of the projections altered it.
  EXPECT_EQ(tuplesOf(source), tuplesOf(people()));
}

TEST(AlgebraTest, ProductJoinsEveryTupleOfTheFirstWithEveryTupleOfTheSecond) {
  DBEngine engine;
  // Three tuples, two of them equal, times two tuples in the second table must give six:
  // duplicates are multiplied, not merged. Both tables have a column `a`, and the product keeps
  // both under that name with their own types, lengths and key flags.
  const Relation first =
      makeTable("f", {Attribute("a", "INTEGER", true), Attribute("b", "VARCHAR", false, 3)},
                {{"1", "x"}, {"2", "y"}, {"2", "y"}});
  const Relation second = makeTable("s", {Attribute("a", "VARCHAR(9)", false, 9)}, {{"p"}, {"q"}});
  CapturedStdout captured;
  Relation result = engine.product("fs", first, second);
  EXPECT_EQ(captured.take(), "");
  EXPECT_EQ(result.getTableName(), "fs");
  EXPECT_EQ(result.getSize(), 3);
  EXPECT_EQ(shape(result),
            (std::vector<std::string>{"a INTEGER key 0", "b VARCHAR 3", "a VARCHAR(9) 9"}));
  EXPECT_EQ(tuplesOf(result), (Rows{{"1", "x", "p"},
                                    {"1", "x", "q"},
                                    {"2", "y", "p"},
                                    {"2", "y", "q"},
                                    {"2", "y", "p"},
                                    {"2", "y", "q"}}));
  expectRegular(result);

  // Swapping the operands swaps both the column order and the nesting: the first operand's tuple
  // changes slowest, so "p" is paired with all three tuples before "q" appears.
  Relation reversed = engine.product("sf", second, first);
  EXPECT_EQ(tuplesOf(reversed), (Rows{{"p", "1", "x"},
                                      {"p", "2", "y"},
                                      {"p", "2", "y"},
                                      {"q", "1", "x"},
                                      {"q", "2", "y"},
                                      {"q", "2", "y"}}));
}

TEST(AlgebraTest, ProductWithAnEmptyTableHasTheColumnsAndNoCells) {
  DBEngine engine;
  const Relation full = makeVarcharTable("full", Names{"a", "b"}, {{"1", "2"}, {"3", "4"}});
  const Relation empty = makeVarcharTable("empty", Names{"c"}, {});
  const Relation bare("bare");
  struct Case {
    const char* label;
    // The references avoid copying the tables into each case; `full`, `empty` and `bare` are
    // declared before the array and so outlive it.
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
    // The columns of both operands appear even though there is nothing to pair. A table without
    // columns counts as having no tuples, so `full` with `bare` gives 2 * 0 = 0 tuples and loses
    // the cells of `full`, while its columns a and b remain.
    EXPECT_EQ(result.getAttributeNames(), c.names);
    EXPECT_EQ(result.tupleCount(), 0);
    expectRegular(result);
  }
}

TEST(AlgebraTest, ProductReadsColumnsOfUnequalLengthByTheFirstColumn) {
  // Loose columns of 2, 1 and 3 cells: the second table has 2 tuples, the
  // missing cell reads as "" and the third cell of z is not reached.
  auto column = [](const std::string& name, const std::vector<std::string>& cells) {
    return withCells(Attribute(name, "INTEGER", false), cells);
  };
  // Column x comes first and has two cells, so the table counts two tuples: (x0, y0, z0) and (x1,
  // "", z1). With two tuples in the other table, the product has four.
  const Relation uneven(
      "u", {column("x", {"x0", "x1"}), column("y", {"y0"}), column("z", {"z0", "z1", "z2"})});
  const Relation first = makeVarcharTable("f", Names{"a"}, {{"1"}, {"2"}});
  DBEngine engine;
  Relation result = engine.product("p", first, uneven);
  EXPECT_EQ(tuplesOf(result), (Rows{{"1", "x0", "y0", "z0"},
                                    {"1", "x1", "", "z1"},
                                    {"2", "x0", "y0", "z0"},
                                    {"2", "x1", "", "z1"}}));
  // Although an operand is uneven, the result must be even: the missing cell of y is stored as a
  // real empty cell, and z2 is left out.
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
  // The chain and the swap fail if renaming goes name by name: P to Q gives Q, Q, and then Q to R
  // turns both into R. The lengths of the two lists are compared first, so a case wrong in both
  // ways reports the length. The old names must then equal the table's full column list in order,
  // which is why a partial or an empty list is refused too.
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
    // Rename changes its argument in place, so each case needs a fresh table.
    Relation relation =
        makeTable("t", {Attribute("P", "INTEGER", true), Attribute("Q", "VARCHAR", false, 5)},
                  {{"1", "a"}, {"2", "b"}});
    EXPECT_EQ(printedBy([&] { engine.rename(relation, c.oldNames, c.newNames); }), c.message);
    EXPECT_EQ(relation.getAttributeNames(), c.names);
    // Whether the rename succeeded or was refused, type, key flag, length and cells must stay with
    // their position; only the names may change.
    EXPECT_EQ(relation[0].getType(), "INTEGER");
    EXPECT_TRUE(relation[0].isKey());
    EXPECT_EQ(relation[1].getLength(), 5);
    EXPECT_EQ(tuplesOf(relation), (Rows{{"1", "a"}, {"2", "b"}}));
  }
}

TEST(AlgebraTest, RenameReachesEveryColumnOfASharedName) {
  DBEngine engine;
  Relation relation = makeVarcharTable("t", Names{"P", "P"}, {});
  // Both old names are "P", so only the position can tell which column becomes X and which Y.
  engine.rename(relation, {"P", "P"}, {"X", "Y"});
  EXPECT_EQ(relation.getAttributeNames(), (Names{"X", "Y"}));

  Relation bare("bare");
  // Empty lists are accepted here because they match a table with no columns; the same lists are
  // refused for the two-column table in the test above.
  EXPECT_EQ(printedBy([&] { engine.rename(bare, {}, {}); }), "");
}

TEST(AlgebraTest, UnionAppendsTheNewTuplesOfTheSecondOnce) {
  DBEngine engine;
  const Relation first =
      makeTable("first", {Attribute("a", "INTEGER", true), Attribute("b", "VARCHAR", false, 4)},
                {{"1", "x"}, {"2", "y"}, {"1", "x"}});
  // Types and lengths differ from the first table while the names agree, so compatibility rests on
  // names alone. The tuples (1, y) and (2, x) recombine cells already present, and (ab, c) and (a,
  // bc) join to the same text; all four are distinct tuples and must be added.
  const Relation second = makeTable(
      "second", {Attribute("a", "VARCHAR(2)", false, 2), Attribute("b", "INTEGER", false)},
      {{"3", "z"},
       {"2", "y"},
       {"3", "z"},
       {"1", "y"},
       {"2", "x"},
       {"ab", "c"},
       {"a", "bc"},
       {"1", "x"}});
  CapturedStdout captured;
  Relation result = engine.setUnion(first, second);
  EXPECT_EQ(captured.take(), "");
  EXPECT_EQ(result.getTableName(), "first");
  EXPECT_EQ(shape(result), shape(first));
  // The first table's own repeat of (1, x) stays. From the second, (2, y) and the last (1, x) are
  // already there, and (3, z) is added only once, giving 3 + 5 = 8 tuples in order of first
  // appearance.
  EXPECT_EQ(tuplesOf(result), (Rows{{"1", "x"},
                                    {"2", "y"},
                                    {"1", "x"},
                                    {"3", "z"},
                                    {"1", "y"},
                                    {"2", "x"},
                                    {"ab", "c"},
                                    {"a", "bc"}}));
  expectRegular(result);

  // A table with itself gives itself, its own duplicates included.
  EXPECT_EQ(tuplesOf(engine.setUnion(first, first)), tuplesOf(first));
  // With an empty first table, the second loses only its repeats.
  EXPECT_EQ(
      tuplesOf(engine.setUnion(makeVarcharTable("e", Names{"a", "b"}, {}), second)),
      (Rows{{"3", "z"}, {"2", "y"}, {"1", "y"}, {"2", "x"}, {"ab", "c"}, {"a", "bc"}, {"1", "x"}}));
}

TEST(AlgebraTest, UnionOfIncompatibleTablesReturnsTheFirst) {
  DBEngine engine;
  const std::string kMessage =
      "Failure to union: the relations are not union-compatible.\nreturning the first relation.\n";
  const Relation first = makeVarcharTable("first", Names{"a", "b"}, {{"1", "2"}, {"1", "2"}});
  // Each table breaks the match in one way: column order, too few, too many, letter case, or no
  // columns at all. The first table holds a duplicate tuple to show that it comes back unchanged.
  const Relation others[] = {
      makeVarcharTable("other order", Names{"b", "a"}, {{"3", "4"}}),
      makeVarcharTable("fewer", Names{"a"}, {{"3"}}),
      makeVarcharTable("more", Names{"a", "b", "c"}, {{"3", "4", "5"}}),
      makeVarcharTable("case", Names{"a", "B"}, {{"3", "4"}}),
      Relation("bare"),
  };
  for (const Relation& other : others) {
    SCOPED_TRACE(other.getTableName());
    CapturedStdout captured;
    Relation result = engine.setUnion(first, other);
    EXPECT_EQ(captured.take(), kMessage);
    EXPECT_EQ(result.getTableName(), "first");
    EXPECT_EQ(shape(result), shape(first));
    EXPECT_EQ(tuplesOf(result), tuplesOf(first));
  }

  CapturedStdout captured;
  // Two tables without columns have equal (empty) name lists, so they count as compatible and no
  // message is printed.
  Relation bare = engine.setUnion(Relation("x"), Relation("y"));
  EXPECT_EQ(captured.take(), "");
  EXPECT_EQ(bare.getTableName(), "x");
  EXPECT_EQ(bare.getSize(), 0);
}

using Cells = std::vector<std::vector<std::string>>;

// A table with VARCHAR(10) columns named `names`, column j holding cells[j]:
// the columns may differ in length.
Relation uneven(const std::string& name, const Names& names, const Cells& cells) {
  std::vector<Attribute> columns;
  for (size_t j = 0; j < names.size(); ++j) {
    // `cells` needs at least one entry per name, since cells[j] is not bounds-checked; further
    // entries would be ignored.
    columns.push_back(withCells(Attribute(names[j], "VARCHAR", false, 10), cells[j]));
  }
  return Relation(name, std::move(columns));
}

// Reads the columns directly instead of going through tuples, so surplus cells and columns that
// are too short show up in a comparison.
Cells cellsOf(const Relation& relation) {
  Cells result;
  for (const Attribute& column : relation.columns()) {
    result.push_back(column.getValues());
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
  // In the first case (p, q) is not found and is appended to the end of each column, giving A = x,
  // p and B = y, z, q. Tuple 1 now reads (p, z), so the second table's (p, z) counts as present,
  // though it was never inserted as such. The third tuple, (p, q), matches neither (x, y) nor (p,
  // z) and is appended again. A set of the tuples inserted so far would therefore give a wrong
  // answer.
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
    CapturedStdout captured;
    const Relation result = engine.setUnion(first, second);
    EXPECT_EQ(captured.take(), "");
    EXPECT_EQ(result.getTableName(), "first");
    EXPECT_EQ(shape(result), shape(first));
    EXPECT_EQ(cellsOf(result), c.result);
  }
}

// The union's steps as stated, taken one by one.
Relation unionBySteps(const Relation& first, const Relation& second) {
  // Works on a copy, which supplies the result's name and column descriptions and keeps the first
  // table's duplicates.
  Relation result = first;
  for (int i = 0; i < second.tupleCount(); ++i) {
    const Tuple tuple = second.getTuple(i);
    bool present = false;
    // The count and the tuples are read afresh for every tuple of the second table, because an
    // insertion can change what an existing index reads when the columns are uneven. This is
    // quadratic but simple enough to serve as the reference.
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
      // An even table uses the one drawn length for all three columns, while otherwise each column
      // draws its own. With lengths of 0 to 6 and cells of "", "v" or "vv", empty columns and
      // repeated tuples turn up often.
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
    // Out of every four rounds, one forces an even first table, one an even second, and two leave
    // both free to be uneven.
    const Relation first = fill("first", round % 4 == 0);
    const Relation second = fill("second", round % 4 == 1);
    // Compares raw columns rather than tuples, so cells outside the tuple count must agree as
    // well. ASSERT ends the test at the first differing round, and the trace gives its number.
    ASSERT_EQ(cellsOf(engine.setUnion(first, second)), cellsOf(unionBySteps(first, second)));
  }
}

TEST(AlgebraTest, UnionOfLargeTablesMatchesAPlainSetOfTuples) {
  // Enough tuples, most of them repeated, to fill and probe the hash set
  // far beyond its first size.
  std::mt19937 random(7);
  // The generator is captured by reference, so the second table continues the random sequence
  // instead of repeating the first one's tuples.
  auto fill = [&random](const std::string& name, int count) {
    Relation relation = makeVarcharTable(name, Names{"a", "b", "c"}, {});
    // 2400 distinct tuples: the first table holds about seven in ten of them.
    std::uniform_int_distribution<int> cell(0, 199);
    for (int i = 0; i < count; ++i) {
      // The columns take 200, 3 and 4 distinct values, hence 200 * 3 * 4 = 2400 possible tuples.
      // The third varies only in length, from "" to "xxx".
      relation.insertTuple({std::to_string(cell(random)), std::to_string(cell(random) % 3),
                            std::string(static_cast<size_t>(cell(random) % 4), 'x')});
    }
    return relation;
  };
  const Relation first = fill("first", 3000);
  const Relation second = fill("second", 20000);

  Rows expected = tuplesOf(first);
  // `expected` keeps the first table's duplicates and order, while `seen` only records which
  // tuples have occurred. This simple model holds here because both tables are built from whole
  // tuples, so their columns are even.
  std::set<Tuple> seen(expected.begin(), expected.end());
  for (const Tuple& tuple : tuplesOf(second)) {
    // insert() reports true only for a tuple not seen before, so repeats within the second table
    // are dropped along with those found in the first.
    if (seen.insert(tuple).second) {
      expected.push_back(tuple);
    }
  }
  DBEngine engine;
  Relation result = engine.setUnion(first, second);
  EXPECT_EQ(tuplesOf(result), expected);
  expectRegular(result);
}

}  // namespace

namespace {

// A table of one column holding `count` empty cells.
Relation emptyCells(const std::string& name, int count) {
  Attribute column("c", "VARCHAR", false);
  // With a single column, the tuple count equals `count`, so a table of a chosen size stays cheap
  // to build.
  column.addCopies("", count);
  return Relation(name, {column});
}

}  // namespace

// A product whose tuple count would pass INT_MAX is refused in every build,
// before anything is built; one just at the limit's side is counted right.
TEST(AlgebraTest, ProductPastIntMaxTuplesThrowsLengthError) {
  DBEngine engine;
  // 65536 * 32768 is 2147483648, exactly one more than the largest 32-bit int, so this is the
  // smallest excess possible. Both operand orders are tried, since the check must not depend on
  // which side is larger.
  const Relation wide = emptyCells("wide", 65536);
  const Relation half = emptyCells("half", 32768);
  EXPECT_THROW(engine.product("p", wide, half), std::length_error);
  EXPECT_THROW(engine.product("p", half, wide), std::length_error);
  const Relation one = emptyCells("one", 1);
  // The same wide table is accepted when the product fits: 65536 * 1 = 65536 tuples.
  EXPECT_EQ(engine.product("p", wide, one).tupleCount(), 65536);
}
