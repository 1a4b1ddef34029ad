#include "storage/Relation.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/Output.h"
#include "tests/support/Tables.h"

namespace {

using Names = std::vector<std::string>;

TEST(RelationTest, InsertTupleChecksTheColumnCount) {
  Relation relation = makeVarcharTable("t", {"a", "b"}, {{"1", "2"}});
  for (const Tuple& wrong : {Tuple{"x"}, Tuple{"x", "y", "z"}, Tuple{}}) {
    EXPECT_EQ(printedBy([&] { relation.insertTuple(wrong); }),
              "Failure to insert: the sizes do not match.");
  }
  EXPECT_EQ(tuplesOf(relation), (std::vector<Tuple>{{"1", "2"}}));
}

TEST(RelationTest, TableWithoutColumnsTakesOnlyTheEmptyTuple) {
  Relation relation("t");
  EXPECT_EQ(printedBy([&] { relation.insertTuple({}); }), "");
  EXPECT_EQ(relation.tupleCount(), 0);
  EXPECT_EQ(relation.getSize(), 0);
}

TEST(RelationTest, RemoveTupleShiftsLaterTuplesAndChecksBounds) {
  Relation relation = makeVarcharTable("t", {"a", "b"}, {{"1", "x"}, {"2", "y"}, {"3", "z"}});
  relation.removeTuple(0);
  EXPECT_EQ(tuplesOf(relation), (std::vector<Tuple>{{"2", "y"}, {"3", "z"}}));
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
  other.insertTuple({"3", "4"});
  target.insertFromRelation(other);
  EXPECT_EQ(tuplesOf(target), (std::vector<Tuple>{{"1", "2"}, {"3", "4"}}));
}

TEST(RelationTest, InsertFromItselfDoublesEveryColumn) {
  Relation relation = makeVarcharTable("t", {"a", "b"}, {{"1", "x"}, {"2", "y"}});
  relation.insertFromRelation(relation);
  EXPECT_EQ(tuplesOf(relation),
            (std::vector<Tuple>{{"1", "x"}, {"2", "y"}, {"1", "x"}, {"2", "y"}}));
}

TEST(RelationTest, AttributeByNameIsTheColumnInPlace) {
  Relation relation = makeVarcharTable("t", {"a", "b", "a"}, {{"1", "2", "3"}});
  relation.getAttributeByName("a").addCell("extra");
  EXPECT_EQ(relation[0].getValues(), (std::vector<std::string>{"1", "extra"}));
  EXPECT_EQ(relation[2].getSize(), 1);
  relation.renameAttribute("a", "z");
  EXPECT_EQ(relation.getAttributeNames(), (Names{"z", "b", "a"}));
}

TEST(RelationTest, MissingAttributeIsReportedAndDetached) {
  Relation relation = makeVarcharTable("t", {"a"}, {{"1"}});
  CapturedStdout captured;
  Attribute& missing = relation.getAttributeByName("q");
  missing.addCell("stray");
  missing.setName("a2");
  relation.renameAttribute("q", "r");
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
  EXPECT_EQ(relation[5].getName(), "");
}

TEST(RelationTest, InsertAttributesAppendsColumns) {
  Relation relation = makeVarcharTable("t", {"a"}, {});
  relation.insertAttributes({Attribute("b", "INTEGER", false), Attribute("c", "INTEGER", false)});
  EXPECT_EQ(relation.getSize(), 3);
  EXPECT_EQ(relation.getAttributeNames(), (Names{"a", "b", "c"}));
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
  EXPECT_EQ(printedBy([&] { Relation("empty").display(); }),
            "--------------------------\nempty\n--------------------------\n");
}

// The append from views takes the same tuples as insertTuple and refuses the
// same ones, with the same message.
TEST(RelationTest, AppendTupleFromViewsMatchesInsertTuple) {
  const std::vector<Tuple> offered = {{"1", "2"}, {"x"}, {"", "y"}, {"a", "b", "c"}, {}, {"3", ""}};
  Relation byValue = makeVarcharTable("t", {"a", "b"}, {});
  Relation byView = makeVarcharTable("t", {"a", "b"}, {});
  for (const Tuple& tuple : offered) {
    SCOPED_TRACE(tuple.size());
    const std::string valueOutput = printedBy([&] { byValue.insertTuple(tuple); });
    const std::vector<std::string_view> views(tuple.begin(), tuple.end());
    EXPECT_EQ(printedBy([&] { byView.appendTuple(views); }), valueOutput);
  }
  EXPECT_EQ(tuplesOf(byView), tuplesOf(byValue));
  EXPECT_EQ(tuplesOf(byView), (std::vector<Tuple>{{"1", "2"}, {"", "y"}, {"3", ""}}));
}

}  // namespace
