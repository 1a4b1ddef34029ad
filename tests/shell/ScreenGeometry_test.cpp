#include "shell/ScreenGeometry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// A text after a prompt, and where it ends on a screen of a given width.
struct PlaceCase {
  const char* name;
  std::wstring text;
  int promptCells;
  int width;
  int row;
  int column;
};

TEST(ScreenGeometryTest, PlacesFollowTheEditorsLayout) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const PlaceCase cases[] = {
      {"within the first row", L"SHOW Food", 21, 80, 0, 30},
      {"a prompt wider than the screen", L"", 21, 10, 2, 1},
      {"a row filled exactly goes on at the next", std::wstring(9, L'x'), 21, 30, 1, 0},
      {"wrapped once", std::wstring(20, L'x'), 21, 30, 1, 11},
      {"a wide character does not split at the edge", L"abc\u8868", 0, 4, 1, 2},
      {"a control character takes two cells", L"a\x01", 0, 80, 0, 3},
      {"a tab goes to the next stop", L"\t", 3, 80, 0, 8},
      {"a tab at the edge wraps", L"abcdef\t", 0, 8, 1, 0},
      {"a newline starts a row", L"ab\ncd", 5, 80, 1, 2},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenPlace place = placeAfter(c.promptCells, c.text, c.width);
    EXPECT_EQ(place.row, c.row);
    EXPECT_EQ(place.column, c.column);
  }
}

TEST(ScreenGeometryTest, RowsAndTheMotionsBetweenPlaces) {
  const std::string question = "Display all 60 possibilities? (y or n)";
  EXPECT_EQ(rowsBelowStart(question, 80), 0);
  EXPECT_EQ(rowsBelowStart(question, 30), 1);
  EXPECT_EQ(rowsBelowStart(question, 38), 0);
  EXPECT_EQ(rowsBelowStart(question, 37), 1);
  EXPECT_EQ(rowsBelowStart("", 10), 0);
  EXPECT_EQ(cursorUp(3), "\x1b[3A");
  EXPECT_EQ(cursorDown(2), "\x1b[2B");
  EXPECT_EQ(cursorUp(0), "");
  EXPECT_EQ(cursorDown(-1), "");
  EXPECT_EQ(toColumn(0), "\r");
  EXPECT_EQ(toColumn(21), "\r\x1b[21C");
  // The line's rows, and the motions to its start and below it.
  EXPECT_EQ(rowsTaken({1, 5}), 2);
  EXPECT_EQ(rowsTaken({1, 0}), 1);
  EXPECT_EQ(toPromptStart({2, 7}), "\r\x1b[2A");
  EXPECT_EQ(toPromptStart({0, 7}), "\r");
  EXPECT_EQ(belowLine({0, 30}, {2, 4}), "\x1b[2B\r\n");
  EXPECT_EQ(belowLine({1, 3}, {2, 0}), "\x1b[1B\r");
}

}  // namespace
