/*
 * Exercises a table column from outside, through Attribute's public calls: adding, removing and
 * truncating cells, printing, copying, moving and limiting its text. Each test builds its own
 * columns, so none depends on another having run. Results are compared with values written out by
 * hand or with a vector of strings changed in step with the column. Because copies share their
 * cells until one side changes, several tests keep a second copy beside the changed one and read
 * both afterwards.
 */
#include "storage/Attribute.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Output.h"

using dbshell::internal::CellRange;

namespace {

// The text display() writes to standard output, captured by printedBy, so that a layout can be
// compared as one string.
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

// The declared length of 20 is a plain attribute of the column: it neither counts the cells nor
// follows them. Removing cell 0 moves the later ones down, so "z" goes from position 2 to 1.
// Clearing drops the cells but keeps the name, type, key flag and length.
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

// With one cell, position 0 is the only valid one; 1 and -1 lie just outside it on either side.
// Reading there gives an empty string, and removing there changes nothing.
TEST(AttributeTest, OutOfRangePositionsAreHarmless) {
  Attribute column("a", "INTEGER", false);
  column.addCell("1");
  EXPECT_EQ(column[1], "");
  EXPECT_EQ(column[-1], "");
  column.removeCell(5);
  column.removeCell(-1);
  EXPECT_EQ(column.getValues(), std::vector<std::string>{"1"});
}

// The length is printed only when the type is exactly "VARCHAR", case included. A type that
// already carries its length is printed as it stands, so "VARCHAR(20)" declared with 7 still shows
// 20. A missing or negative length is shown as the number it is, 0 or -3.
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

// An empty cell still takes a line of its own: the blank line between Pizza and Taco is that cell,
// while the one after the type belongs to the heading.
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
  // addCells and addCellsAt read from a column without cells here, so position 0 is past its end
  // and each appends one empty cell. That still makes the changed copy differ from the kept one.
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
    // Three columns hold the same cells at this point, so a change that wrote in place would show
    // in both kept and source.
    Attribute changed = source;
    const Attribute kept = changed;
    change(changed);
    EXPECT_NE(changed.getValues(), kept.getValues());
    EXPECT_EQ(kept.getValues(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(source.getValues(), (std::vector<std::string>{"x", "y"}));
  }
}

// A copy shares its cells until one side changes; the change then copies
// the chunks of ends, including one partly filled and one whose offsets are
// wide, so that neither side sees the other's appends.
TEST(AttributeTest, CopiesOfManyCellsStayIndependent) {
  Attribute source("a", "VARCHAR", false, 8);
  std::vector<std::string> cells;
  for (int i = 0; i < 2500; ++i) {
    // Cell 1100 alone is longer than 65535 bytes, the most a 16-bit offset can reach, which makes
    // the offsets in its chunk wide; the other cells are a few bytes each.
    cells.push_back(i == 1100 ? std::string(70000, 'w') : "c" + std::to_string(i));
    source.addCell(cells.back());
  }
  const std::vector<std::pair<std::string, void (*)(Attribute&)>> changes = {
      {"a short cell", [](Attribute& c) { c.addCell("z"); }},
      {"a long cell", [](Attribute& c) { c.addCell(std::string(80000, 'l')); }},
      {"copies into the next chunk", [](Attribute& c) { c.addCopies("zz", 1000); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Attribute changed = source;
    change(changed);
    EXPECT_EQ(source.getValues(), cells);
    std::vector<std::string> grown = changed.getValues();
    // Checked before the resize, which would otherwise pad a column that had not grown with empty
    // strings.
    ASSERT_GT(grown.size(), cells.size());
    grown.resize(cells.size());
    EXPECT_EQ(grown, cells);
    // Now the other side appends. Both columns have a cell at position 2500, and the changed one
    // must still read its own there.
    source.addCell("source only");
    EXPECT_EQ(changed.cellAt(static_cast<int>(cells.size())), changed.getValues()[cells.size()]);
    EXPECT_NE(changed.cellAt(static_cast<int>(cells.size())), "source only");
    // Back to the 2500 original cells, so that the next change starts from the same source.
    source.truncate(static_cast<int>(cells.size()));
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

// Every way of adding cells, and removing them, against a vector of strings
// that does the same: cells of many lengths, empty ones and out-of-range
// positions included.
TEST(AttributeTest, CellOperationsAgreeWithAVectorOfStrings) {
  // A fixed seed repeats the same steps on every run, so a failure can be reproduced.
  std::mt19937 random(11);
  Attribute column("a", "VARCHAR", false, 20);
  Attribute source("s", "VARCHAR", false, 20);
  std::vector<std::string> model;
  std::vector<std::string> sourceModel;
  // The model's rule for a position outside the source: it reads as an empty cell, as the column
  // is expected to treat it.
  const auto cellOf = [](const std::vector<std::string>& cells, int position) {
    return position >= 0 && position < static_cast<int>(cells.size())
               ? cells[static_cast<size_t>(position)]
               : std::string();
  };
  for (int step = 0; step < 3000; ++step) {
    // About one cell in ten may be as long as 299 bytes; the others have 0 to 4, so empty cells
    // come up often.
    const size_t length = random() % 10 == 0 ? random() % 300 : random() % 5;
    const std::string cell(length, static_cast<char>('a' + random() % 26));
    switch (random() % 7) {
      case 0:
        column.addCell(cell);
        model.push_back(cell);
        break;
      case 1:
        source.addCell(cell);
        sourceModel.push_back(cell);
        break;
      case 2: {
        const int count = static_cast<int>(random() % 4);
        column.addCopies(cell, count);
        model.insert(model.end(), static_cast<size_t>(count), cell);
        break;
      }
      case 3: {
        // The count may pass the source's end by up to two, and the cells past it are appended as
        // empty ones.
        const int count = static_cast<int>(random() % (sourceModel.size() + 3));
        column.addCells(source, count);
        for (int i = 0; i < count; ++i) {
          model.push_back(cellOf(sourceModel, i));
        }
        break;
      }
      case 4: {
        // Runs of consecutive positions, single ones and some outside.
        std::vector<int> positions;
        // The start lies between -1 and the source's size, so both ends can be missed by one.
        int at = static_cast<int>(random() % (sourceModel.size() + 2)) - 1;
        for (int k = static_cast<int>(random() % 8); k > 0; --k) {
          positions.push_back(at);
          at = random() % 3 == 0 ? static_cast<int>(random() % (sourceModel.size() + 2)) - 1
                                 : at + 1;
        }
        column.addCellsAt(source, positions);
        for (int position : positions) {
          model.push_back(cellOf(sourceModel, position));
        }
        break;
      }
      case 5:
        if (random() % 3 == 0) {
          // The index may equal the size, one past the last cell, where the removal must do
          // nothing; this also covers an empty column.
          const int index = static_cast<int>(random() % (model.size() + 1));
          column.removeCell(index);
          if (index < static_cast<int>(model.size())) {
            model.erase(model.begin() + index);
          }
        }
        break;
      default: {
        // A copy taken now keeps what the column holds now.
        const Attribute copy = column;
        const std::vector<std::string> before = model;
        column.addCell("later");
        model.emplace_back("later");
        ASSERT_EQ(copy.getValues(), before);
        break;
      }
    }
  }
  ASSERT_EQ(column.getValues(), model);
  ASSERT_EQ(source.getValues(), sourceModel);
  ASSERT_EQ(column.getSize(), static_cast<int>(model.size()));
  // The three ways of reading a cell must agree with the model at every position.
  for (int i = 0; i < column.getSize(); ++i) {
    ASSERT_EQ(column[i], model[static_cast<size_t>(i)]);
    ASSERT_EQ(column.cellAt(i), model[static_cast<size_t>(i)]);
    ASSERT_EQ(column.cells()[static_cast<size_t>(i)], model[static_cast<size_t>(i)]);
  }
}

// The views read the cells in place: the same bytes as the copies, and no
// cell is copied by taking them.
TEST(AttributeTest, ViewsReadTheCellsInPlace) {
  Attribute column("a", "VARCHAR", false, 8);
  column.addCell("one");
  column.addCell("");
  column.addCell(std::string(100, 'x'));
  const CellRange cells = column.cells();
  ASSERT_EQ(cells.size(), 3U);
  // Equal addresses, not just equal text, show that both views point into the column's own
  // storage.
  EXPECT_EQ(cells[0].data(), column.cellAt(0).data());
  EXPECT_EQ(cells[2], std::string(100, 'x'));
  EXPECT_EQ(column.cellAt(1), "");
  EXPECT_EQ(column.cellAt(3), "");
  EXPECT_EQ(column.cellAt(-1), "");
  EXPECT_TRUE(Attribute().cells().empty());
  const Attribute copy = column;
  // Neither column has changed since the copy, so both still read the same bytes.
  EXPECT_EQ(copy.cellAt(2).data(), column.cellAt(2).data());
}

}  // namespace

// A count beyond the size keeps all the cells, as 9 does with three. The append afterwards shows
// that the next cell lands directly after the last one kept.
TEST(AttributeTest, TruncateKeepsTheFirstCells) {
  struct Case {
    int count;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {0, {}}, {1, {"x"}}, {2, {"x", ""}}, {3, {"x", "", "zzz"}}, {9, {"x", "", "zzz"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Attribute column("a", "VARCHAR", false, 3);
    for (const char* cell : {"x", "", "zzz"}) {
      column.addCell(cell);
    }
    column.truncate(c.count);
    EXPECT_EQ(column.getValues(), c.kept);
    column.addCell("new");
    EXPECT_EQ(column.cellAt(column.getSize() - 1), "new");
    EXPECT_EQ(column.getSize(), static_cast<int>(c.kept.size()) + 1);
  }
  // A column that never held a cell can be truncated too.
  Attribute never("a", "INTEGER", false);
  never.truncate(0);
  EXPECT_EQ(never.getSize(), 0);
}

// A column limited to 64 bytes of text refuses the cell that would pass
// them and keeps its cells; a copy keeps the limit, clearAllValues lifts it.
TEST(AttributeTest, LimitedTextRefusesTheCellPastIt) {
  Attribute column("a", "VARCHAR", false);
  column.addCell("dropped");
  // Setting the limit also discards the cells already there.
  column.limitText(64);
  EXPECT_EQ(column.getSize(), 0);
  column.addCell(std::string(60, 'a'));
  // 60 + 5 bytes would make 65. The three copies of "bb" would make 66 and are refused as a whole,
  // although two of them would fit.
  EXPECT_THROW(column.addCell(std::string(5, 'b')), std::length_error);
  EXPECT_THROW(column.addCopies("bb", 3), std::length_error);
  // 60 + 4 is exactly 64, so the limit itself can be reached.
  column.addCell("cccc");
  EXPECT_EQ(column.getValues(), (std::vector<std::string>{std::string(60, 'a'), "cccc"}));
  Attribute copy = column;
  column.removeCell(0);
  EXPECT_EQ(column.getValues(), std::vector<std::string>{"cccc"});
  EXPECT_EQ(copy.getValues(), (std::vector<std::string>{std::string(60, 'a'), "cccc"}));
  // The copy still holds 64 bytes, whatever was removed from the column, so even one more is
  // refused.
  EXPECT_THROW(copy.addCell("d"), std::length_error);
  copy.clearAllValues();
  copy.addCell(std::string(100, 'e'));
  EXPECT_EQ(copy.getSize(), 1);
}
