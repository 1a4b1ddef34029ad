/*
 * Exercises a table stored as columns: adding and removing tuples, appending columns or another
 * table, renaming, truncating and printing. A test builds a small table, changes it, then compares
 * what it holds through tuplesOf, columnsOf or the accessors. Refused calls print a message to
 * std::cout, which printedBy or CapturedStdout collects for an exact comparison, so a repeated
 * message or an added newline fails too. A column that reaches its text limit throws
 * std::length_error instead.
 */
#include "storage/Relation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/Output.h"
#include "tests/support/Tables.h"

namespace {

using Names = std::vector<std::string>;

TEST(RelationTest, InsertTupleChecksTheColumnCount) {
  Relation relation = makeVarcharTable("t", {"a", "b"}, {{"1", "2"}});
  // One cell too few, one too many and none at all, against two columns.
  for (const Tuple& wrong : {Tuple{"x"}, Tuple{"x", "y", "z"}, Tuple{}}) {
    EXPECT_EQ(printedBy([&] { relation.insertTuple(wrong); }),
              "Failure to insert: the sizes do not match.");
  }
  EXPECT_EQ(tuplesOf(relation), (std::vector<Tuple>{{"1", "2"}}));
}

TEST(RelationTest, TableWithoutColumnsTakesOnlyTheEmptyTuple) {
  Relation relation("t");
  // Zero cells match zero columns, so the size check passes without a message. The count still
  // stays 0, since no column gained a cell.
  EXPECT_EQ(printedBy([&] { relation.insertTuple({}); }), "");
  EXPECT_EQ(relation.tupleCount(), 0);
  EXPECT_EQ(relation.getSize(), 0);
}

TEST(RelationTest, RemoveTupleShiftsLaterTuplesAndChecksBounds) {
  Relation relation = makeVarcharTable("t", {"a", "b"}, {{"1", "x"}, {"2", "y"}, {"3", "z"}});
  relation.removeTuple(0);
  EXPECT_EQ(tuplesOf(relation), (std::vector<Tuple>{{"2", "y"}, {"3", "z"}}));
  // Two tuples are left after the first removal, so index 2 is the first one past the end.
  for (int bad : {2, -1, 100}) {
    EXPECT_EQ(printedBy([&] { relation.removeTuple(bad); }),
              "Failure to delete: the requested index is out of bounds.");
  }
  EXPECT_EQ(relation.tupleCount(), 2);
  Relation empty("e");
  EXPECT_EQ(printedBy([&] { empty.removeTuple(0); }),
            "Failure to delete: the requested index is out of bounds.");
}

TEST(RelationTest, InsertFromRelationComparesNamesByPosition) {
  Relation target = makeVarcharTable("t", {"a", "b"}, {{"1", "2"}});
  struct Case {
    const char* label;
    Relation source;
    const char* message;
  };
  // The second source has the right names in swapped order: position 0 compares b with a, which is
  // enough to refuse it.
  const Case refused[] = {
      {"fewer columns", makeVarcharTable("s", {"a"}, {{"9"}}),
       "Failure to insert: the sizes do not match."},
      {"other order", makeVarcharTable("s", {"b", "a"}, {{"9", "8"}}),
       "Failure to insert: the attributes do not match."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(printedBy([&] { target.insertFromRelation(c.source); }), c.message);
  }
  EXPECT_EQ(tuplesOf(target), (std::vector<Tuple>{{"1", "2"}}));

  // Types are not compared.
  Relation other("s", {Attribute("a", "INTEGER", true), Attribute("b", "CHAR", false)});
  // The target's columns are VARCHAR without a key, the source's INTEGER with a key and CHAR.
  // Equal names in equal positions are enough for the tuple to go in.
  other.insertTuple({"3", "4"});
  target.insertFromRelation(other);
  EXPECT_EQ(tuplesOf(target), (std::vector<Tuple>{{"1", "2"}, {"3", "4"}}));
}

TEST(RelationTest, InsertFromItselfDoublesEveryColumn) {
  Relation relation = makeVarcharTable("t", {"a", "b"}, {{"1", "x"}, {"2", "y"}});
  // Source and target are one object, so the cells being read belong to the columns that grow. The
  // append has to stop at the two tuples present at the start.
  relation.insertFromRelation(relation);
  EXPECT_EQ(tuplesOf(relation),
            (std::vector<Tuple>{{"1", "x"}, {"2", "y"}, {"1", "x"}, {"2", "y"}}));
}

TEST(RelationTest, AttributeByNameIsTheColumnInPlace) {
  Relation relation = makeVarcharTable("t", {"a", "b", "a"}, {{"1", "2", "3"}});
  // Two columns are named a, and the reference leads to the first. Column 0 grows to two cells
  // while column 2 keeps its one, which leaves the columns uneven.
  relation.getAttributeByName("a").addCell("extra");
  EXPECT_EQ(relation[0].getValues(), (std::vector<std::string>{"1", "extra"}));
  EXPECT_EQ(relation[2].getSize(), 1);
  // Renaming also stops at the first match: a, b, a becomes z, b, a.
  relation.renameAttribute("a", "z");
  EXPECT_EQ(relation.getAttributeNames(), (Names{"z", "b", "a"}));
}

TEST(RelationTest, MissingAttributeIsReportedAndDetached) {
  Relation relation = makeVarcharTable("t", {"a"}, {{"1"}});
  CapturedStdout captured;
  // An unknown name still yields an Attribute that can be written to. The cell and the new name
  // given to it below must not show up in the table.
  Attribute& missing = relation.getAttributeByName("q");
  missing.addCell("stray");
  missing.setName("a2");
  relation.renameAttribute("q", "r");
  // One message comes from getAttributeByName and one from renameAttribute. Neither ends in a
  // newline, so they run together.
  EXPECT_EQ(captured.take(),
            "Failure to return: the requested attribute does not exist."
            "Failure to return: the requested attribute does not exist.");
  EXPECT_EQ(relation.getAttributeNames(), Names{"a"});
  EXPECT_EQ(tuplesOf(relation), (std::vector<Tuple>{{"1"}}));
}

TEST(RelationTest, AccessorsReturnCopies) {
  Relation relation = makeVarcharTable("t", {"a"}, {{"1"}});
  std::vector<Attribute> columns = relation.getAttributes();
  columns[0].addCell("2");
  Attribute column = relation[0];
  column.setName("b");
  EXPECT_EQ(relation.getAttributeNames(), Names{"a"});
  EXPECT_EQ(relation.tupleCount(), 1);
  // Index 5 is past the only column and gives an attribute with an empty name, not an exception.
  EXPECT_EQ(relation[5].getName(), "");
}

TEST(RelationTest, InsertAttributesAppendsColumns) {
  // The table starts without tuples, so the empty columns added next match its length.
  Relation relation = makeVarcharTable("t", {"a"}, {});
  relation.insertAttributes({Attribute("b", "INTEGER", false), Attribute("c", "INTEGER", false)});
  EXPECT_EQ(relation.getSize(), 3);
  EXPECT_EQ(relation.getAttributeNames(), (Names{"a", "b", "c"}));
  // With three columns the two-cell tuple is refused and only the second call stores anything, so
  // that tuple is at index 0.
  EXPECT_EQ(printedBy([&] {
              relation.insertTuple({"1", "2"});
              relation.insertTuple({"1", "2", "3"});
            }),
            "Failure to insert: the sizes do not match.");
  EXPECT_EQ(relation.getTuple(0), (Tuple{"1", "2", "3"}));
}

TEST(RelationTest, DisplayPrintsNameAndColumns) {
  Relation relation = makeVarcharTable("t", {"a", "b"}, {{"1", "2"}});
  EXPECT_EQ(printedBy([&] { relation.display(); }),
            "--------------------------\nt\n"
            "-------------\na\nVARCHAR(10)\n\n1\n-------------\n"
            "-------------\nb\nVARCHAR(10)\n\n2\n-------------\n"
            "--------------------------\n");
  // Without columns only the name remains between the two long rules.
  EXPECT_EQ(printedBy([&] { Relation("empty").display(); }),
            "--------------------------\nempty\n--------------------------\n");
}

// The append from views takes the same tuples as insertTuple and refuses the
// same ones, with the same message.
TEST(RelationTest, AppendTupleFromViewsMatchesInsertTuple) {
  // Three of the six have two cells and are stored. Empty strings count as cells, so {"", "y"}
  // goes in while {} is refused.
  const std::vector<Tuple> offered = {{"1", "2"}, {"x"}, {"", "y"}, {"a", "b", "c"}, {}, {"3", ""}};
  Relation byValue = makeVarcharTable("t", {"a", "b"}, {});
  Relation byView = makeVarcharTable("t", {"a", "b"}, {});
  for (const Tuple& tuple : offered) {
    SCOPED_TRACE(tuple.size());
    CapturedStdout captured;
    byValue.insertTuple(tuple);
    const std::string valueOutput = captured.take();
    const std::vector<std::string_view> views(tuple.begin(), tuple.end());
    byView.appendTuple(views);
    // The first take() emptied the buffer, so this one returns only what appendTuple printed.
    EXPECT_EQ(captured.take(), valueOutput);
  }
  EXPECT_EQ(tuplesOf(byView), tuplesOf(byValue));
  EXPECT_EQ(tuplesOf(byView), (std::vector<Tuple>{{"1", "2"}, {"", "y"}, {"3", ""}}));
}

}  // namespace

namespace {

// Every column of `table`: its name and its cells.
std::vector<std::pair<std::string, std::vector<std::string>>> columnsOf(const Relation& table) {
  std::vector<std::pair<std::string, std::vector<std::string>>> columns;
  // Reading column by column shows each one in full even when their lengths differ, which a list
  // of tuples could not.
  for (const Attribute& column : table.columns()) {
    columns.emplace_back(column.getName(), column.getValues());
  }
  return columns;
}

}  // namespace

TEST(RelationTest, InsertAttributesTakesCopiesOfTheTablesOwnColumns) {
  Relation relation = makeVarcharTable("t", {"a", "b"}, {{"1", "x"}, {"2", "y"}});
  // The columns to append come from the table that is growing. The result must be the two original
  // columns followed by the same two, names and cells included.
  relation.insertAttributes(relation.columns());
  using Column = std::pair<std::string, std::vector<std::string>>;
  const std::vector<Column> expected = {
      {"a", {"1", "2"}}, {"b", {"x", "y"}}, {"a", {"1", "2"}}, {"b", {"x", "y"}}};
  EXPECT_EQ(columnsOf(relation), expected);
  // The copies are columns of their own.
  relation.insertTuple({"3", "z", "4", "w"});
  // The two a columns receive 3 and 4, and the two b columns z and w. Cells shared between a
  // column and its copy would show up in the last tuple.
  EXPECT_EQ(tuplesOf(relation),
            (std::vector<Tuple>{{"1", "x", "1", "x"}, {"2", "y", "2", "y"}, {"3", "z", "4", "w"}}));
}

// A column that fills part way through leaves the table as it was: the
// columns before it give back the cells they took.
TEST(RelationTest, InsertFromRelationIsWholeOrNothing) {
  Attribute small("b", "VARCHAR", false);
  small.limitText(64);
  // Only the second column is limited, so a has its new cell before b fails. The limit has to
  // survive copying small into the table, as the throws below depend on it.
  Relation target("t", {Attribute("a", "VARCHAR", false), small});
  target.insertTuple({"1", "x"});
  const Relation fits = makeVarcharTable("s", {"a", "b"}, {{"2", std::string(40, 'y')}});
  const Relation tooLong = makeVarcharTable("s", {"a", "b"}, {{"3", std::string(80, 'z')}});
  EXPECT_THROW(target.insertFromRelation(tooLong), std::length_error);
  EXPECT_EQ(tuplesOf(target), (std::vector<Tuple>{{"1", "x"}}));
  // Column b goes from 1 to 41 characters, within its 64. This also shows that the failed insert
  // left the table usable.
  target.insertFromRelation(fits);
  EXPECT_EQ(tuplesOf(target), (std::vector<Tuple>{{"1", "x"}, {"2", std::string(40, 'y')}}));
  // Its own cells twice would pass the limit too.
  EXPECT_THROW(target.insertFromRelation(target), std::length_error);
  // Doubling b would need 82 characters, so a must again drop the cells it took.
  EXPECT_EQ(tuplesOf(target), (std::vector<Tuple>{{"1", "x"}, {"2", std::string(40, 'y')}}));
}

TEST(RelationTest, TruncatePutsEachColumnBackToItsSize) {
  Relation relation("t", {withCells(Attribute("a", "VARCHAR", false), {"1", "2", "3"}),
                          withCells(Attribute("b", "VARCHAR", false), {"x"}),
                          withCells(Attribute("c", "VARCHAR", false), {"p", "q"})});
  // There are fewer sizes than columns: a is cut from three cells to one, b already has one, and
  // c, with no size given, keeps both of its cells.
  const std::vector<int> sizes = {1, 1};
  relation.truncate(sizes);
  using Column = std::pair<std::string, std::vector<std::string>>;
  EXPECT_EQ(columnsOf(relation),
            (std::vector<Column>{{"a", {"1"}}, {"b", {"x"}}, {"c", {"p", "q"}}}));
  // A size above the current length adds nothing, so a stays at one cell. Size 0 empties b, 1 cuts
  // c to p, and the fourth size has no column to act on.
  const std::vector<int> more = {5, 0, 1, 7};
  relation.truncate(more);
  EXPECT_EQ(columnsOf(relation), (std::vector<Column>{{"a", {"1"}}, {"b", {}}, {"c", {"p"}}}));
}
