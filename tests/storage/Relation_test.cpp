#include "storage/Relation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// A table whose columns are named `names`, filled with `tuples`.
Relation table(const std::string& name, const Names& names, const std::vector<Tuple>& tuples) {
  std::vector<Attribute> columns;
  for (const std::string& column : names) {
    columns.emplace_back(column, "VARCHAR", false, 10);
  }
  Relation relation(name, columns);
  for (const Tuple& tuple : tuples) {
    relation.insertTuple(tuple);
  }
  return relation;
}

std::vector<Tuple> tuples(const Relation& relation) {
  std::vector<Tuple> result;
  result.reserve(static_cast<size_t>(relation.tupleCount()));
  for (int i = 0; i < relation.tupleCount(); ++i) {
    result.push_back(relation.getTuple(i));
  }
  return result;
}

TEST(RelationTest, InsertTupleChecksTheColumnCount) {
  Relation relation = table("t", {"a", "b"}, {{"1", "2"}});
  for (const Tuple& wrong : {Tuple{"x"}, Tuple{"x", "y", "z"}, Tuple{}}) {
    testing::internal::CaptureStdout();
    relation.insertTuple(wrong);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failure to insert: the sizes do not match.");
  }
  EXPECT_EQ(tuples(relation), (std::vector<Tuple>{{"1", "2"}}));
}

TEST(RelationTest, TableWithoutColumnsTakesOnlyTheEmptyTuple) {
  Relation relation("t");
  testing::internal::CaptureStdout();
  relation.insertTuple({});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(relation.tupleCount(), 0);
  EXPECT_EQ(relation.getSize(), 0);
}

TEST(RelationTest, RemoveTupleShiftsLaterTuplesAndChecksBounds) {
  Relation relation = table("t", {"a", "b"}, {{"1", "x"}, {"2", "y"}, {"3", "z"}});
  relation.removeTuple(0);
  EXPECT_EQ(tuples(relation), (std::vector<Tuple>{{"2", "y"}, {"3", "z"}}));
  for (int bad : {2, -1, 100}) {
    testing::internal::CaptureStdout();
    relation.removeTuple(bad);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failure to delete: the requested index is out of bounds.");
  }
  EXPECT_EQ(relation.tupleCount(), 2);
  Relation empty("e");
  testing::internal::CaptureStdout();
  empty.removeTuple(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failure to delete: the requested index is out of bounds.");
}

TEST(RelationTest, InsertFromRelationComparesNamesByPosition) {
  Relation target = table("t", {"a", "b"}, {{"1", "2"}});
  struct Case {
    const char* label;
    Relation source;
    const char* message;
  };
  const Case refused[] = {
      {"fewer columns", table("s", {"a"}, {{"9"}}), "Failure to insert: the sizes do not match."},
      {"other order", table("s", {"b", "a"}, {{"9", "8"}}),
       "Failure to insert: the attributes do not match."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.label);
    testing::internal::CaptureStdout();
    target.insertFromRelation(c.source);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
  EXPECT_EQ(tuples(target), (std::vector<Tuple>{{"1", "2"}}));

  // Types are not compared.
  Relation other("s", {Attribute("a", "INTEGER", true), Attribute("b", "CHAR", false)});
  other.insertTuple({"3", "4"});
  target.insertFromRelation(other);
  EXPECT_EQ(tuples(target), (std::vector<Tuple>{{"1", "2"}, {"3", "4"}}));
}

TEST(RelationTest, InsertFromItselfDoublesEveryColumn) {
  Relation relation = table("t", {"a", "b"}, {{"1", "x"}, {"2", "y"}});
  relation.insertFromRelation(relation);
  EXPECT_EQ(tuples(relation), (std::vector<Tuple>{{"1", "x"}, {"2", "y"}, {"1", "x"}, {"2", "y"}}));
}

TEST(RelationTest, AttributeByNameIsTheColumnInPlace) {
  Relation relation = table("t", {"a", "b", "a"}, {{"1", "2", "3"}});
  relation.getAttributeByName("a").addCell("extra");
  EXPECT_EQ(relation[0].getValues(), (std::vector<std::string>{"1", "extra"}));
  EXPECT_EQ(relation[2].getSize(), 1);
  relation.renameAttribute("a", "z");
  EXPECT_EQ(relation.getAttributeNames(), (Names{"z", "b", "a"}));
}

TEST(RelationTest, MissingAttributeIsReportedAndDetached) {
  Relation relation = table("t", {"a"}, {{"1"}});
  testing::internal::CaptureStdout();
  Attribute& missing = relation.getAttributeByName("q");
  missing.addCell("stray");
  missing.setName("a2");
  relation.renameAttribute("q", "r");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failure to return: the requested attribute does not exist."
            "Failure to return: the requested attribute does not exist.");
  EXPECT_EQ(relation.getAttributeNames(), Names{"a"});
  EXPECT_EQ(tuples(relation), (std::vector<Tuple>{{"1"}}));
}

TEST(RelationTest, AccessorsReturnCopies) {
  Relation relation = table("t", {"a"}, {{"1"}});
  std::vector<Attribute> columns = relation.getAttributes();
  columns[0].addCell("2");
  Attribute column = relation[0];
  column.setName("b");
  EXPECT_EQ(relation.getAttributeNames(), Names{"a"});
  EXPECT_EQ(relation.tupleCount(), 1);
  EXPECT_EQ(relation[5].getName(), "");
}

TEST(RelationTest, InsertAttributesAppendsColumns) {
  Relation relation = table("t", {"a"}, {});
  relation.insertAttributes({Attribute("b", "INTEGER", false), Attribute("c", "INTEGER", false)});
  EXPECT_EQ(relation.getSize(), 3);
  EXPECT_EQ(relation.getAttributeNames(), (Names{"a", "b", "c"}));
  testing::internal::CaptureStdout();
  relation.insertTuple({"1", "2"});
  relation.insertTuple({"1", "2", "3"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failure to insert: the sizes do not match.");
  EXPECT_EQ(relation.getTuple(0), (Tuple{"1", "2", "3"}));
}

TEST(RelationTest, DisplayPrintsNameAndColumns) {
  Relation relation = table("t", {"a", "b"}, {{"1", "2"}});
  testing::internal::CaptureStdout();
  relation.display();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "--------------------------\nt\n"
            "-------------\na\nVARCHAR(10)\n\n1\n-------------\n"
            "-------------\nb\nVARCHAR(10)\n\n2\n-------------\n"
            "--------------------------\n");
  testing::internal::CaptureStdout();
  Relation("empty").display();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "--------------------------\nempty\n--------------------------\n");
}

// The append from views takes the same tuples as insertTuple and refuses the
// same ones, with the same message.
TEST(RelationTest, AppendTupleFromViewsMatchesInsertTuple) {
  const std::vector<Tuple> offered = {{"1", "2"}, {"x"}, {"", "y"}, {"a", "b", "c"}, {}, {"3", ""}};
  Relation byValue = table("t", {"a", "b"}, {});
  Relation byView = table("t", {"a", "b"}, {});
  for (const Tuple& tuple : offered) {
    SCOPED_TRACE(tuple.size());
    testing::internal::CaptureStdout();
    byValue.insertTuple(tuple);
    const std::string valueOutput = testing::internal::GetCapturedStdout();
    const std::vector<std::string_view> views(tuple.begin(), tuple.end());
    testing::internal::CaptureStdout();
    byView.appendTuple(views);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), valueOutput);
  }
  EXPECT_EQ(tuples(byView), tuples(byValue));
  EXPECT_EQ(tuples(byView), (std::vector<Tuple>{{"1", "2"}, {"", "y"}, {"3", ""}}));
}

}  // namespace
