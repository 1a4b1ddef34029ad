#include "storage/Attribute.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/Output.h"

namespace {

std::string displayed(const Attribute& column) {
  return printedBy([&] { column.display(); });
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

// Copies share their cells until one changes: every change to one copy,
// through each operation that changes cells, leaves the other as it was.
TEST(AttributeTest, CopiesAreIndependentAfterEveryChange) {
  Attribute source("a", "VARCHAR", false, 8);
  source.addCell("x");
  source.addCell("y");
  const std::vector<std::pair<std::string, void (*)(Attribute&)>> changes = {
      {"addCell", [](Attribute& c) { c.addCell("z"); }},
      {"addCopies", [](Attribute& c) { c.addCopies("z", 2); }},
      {"addCells", [](Attribute& c) { c.addCells(Attribute(), 1); }},
      {"addCellsAt", [](Attribute& c) { c.addCellsAt(Attribute(), {0}); }},
      {"removeCell", [](Attribute& c) { c.removeCell(0); }},
      {"clearAllValues", [](Attribute& c) { c.clearAllValues(); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Attribute changed = source;
    const Attribute kept = changed;
    change(changed);
    EXPECT_NE(changed.getValues(), kept.getValues());
    EXPECT_EQ(kept.getValues(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(source.getValues(), (std::vector<std::string>{"x", "y"}));
  }
}

TEST(AttributeTest, MovedFromColumnIsEmptyAndUsable) {
  Attribute column("a", "INTEGER", false);
  column.addCell("1");
  Attribute taken = std::move(column);
  EXPECT_EQ(taken.getValues(), std::vector<std::string>{"1"});
  // A moved-from column stays usable, which is what is tested here.
  // NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_EQ(column.getSize(), 0);
  column.addCell("2");
  EXPECT_EQ(column.cellAt(0), "2");
  // NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_EQ(taken.getValues(), std::vector<std::string>{"1"});
}

}  // namespace
