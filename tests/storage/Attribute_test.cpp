#include "storage/Attribute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string displayed(const Attribute& column) {
  testing::internal::CaptureStdout();
  column.display();
  return testing::internal::GetCapturedStdout();
}

TEST(AttributeTest, DefaultIsEmpty) {
  Attribute column;
  EXPECT_EQ(column.getName(), "");
  EXPECT_EQ(column.getType(), "");
  EXPECT_FALSE(column.isKey());
  EXPECT_EQ(column.getLength(), 0);
  EXPECT_EQ(column.getSize(), 0);
}

TEST(AttributeTest, CellsAreIndependentOfDeclaredLength) {
  Attribute column("a", "VARCHAR", true, 20);
  column.addCell("x");
  column.addCell("y");
  column.addCell("z");
  EXPECT_EQ(column.getSize(), 3);
  EXPECT_EQ(column.getLength(), 20);
  column.removeCell(0);
  EXPECT_EQ(column.getValues(), (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(column[1], "z");
  EXPECT_EQ(column.getLength(), 20);
  column.clearAllValues();
  EXPECT_EQ(column.getSize(), 0);
  EXPECT_EQ(column.getName(), "a");
  EXPECT_EQ(column.getType(), "VARCHAR");
  EXPECT_TRUE(column.isKey());
  EXPECT_EQ(column.getLength(), 20);
}

TEST(AttributeTest, OutOfRangePositionsAreHarmless) {
  Attribute column("a", "INTEGER", false);
  column.addCell("1");
  EXPECT_EQ(column[1], "");
  EXPECT_EQ(column[-1], "");
  column.removeCell(5);
  column.removeCell(-1);
  EXPECT_EQ(column.getValues(), std::vector<std::string>{"1"});
}

TEST(AttributeTest, TypeLineShowsLengthOnlyAfterBareVarchar) {
  struct Case {
    Attribute column;
    const char* typeLine;
  };
  const Case cases[] = {
      {Attribute("c", "VARCHAR", false, 20), "VARCHAR(20)"},
      {Attribute("c", "VARCHAR(20)", false, 7), "VARCHAR(20)"},
      {Attribute("c", "VARCHAR", false), "VARCHAR(0)"},
      {Attribute("c", "VARCHAR", false, -3), "VARCHAR(-3)"},
      {Attribute("c", "INTEGER", false, 5), "INTEGER"},
      {Attribute("c", "varchar", false, 5), "varchar"},
      {Attribute("c", "CHAR", false, 8), "CHAR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeLine);
    EXPECT_EQ(displayed(c.column),
              std::string("-------------\nc\n") + c.typeLine + "\n\n-------------\n");
  }
}

TEST(AttributeTest, DisplayListsCellsInOrder) {
  Attribute column("Lunch", "VARCHAR(20)", false);
  column.addCell("Pizza");
  column.addCell("");
  column.addCell("Taco");
  EXPECT_EQ(displayed(column),
            "-------------\nLunch\nVARCHAR(20)\n\nPizza\n\nTaco\n-------------\n");
}

}  // namespace
