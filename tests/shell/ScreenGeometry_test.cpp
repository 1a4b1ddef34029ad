/*
 * Checks where a prompt and its line land on a terminal of a given width, and the bytes that move
 * the cursor or redraw the line. Tables of cases drive the layout and drawing tests, while the
 * motions are checked one by one. Places are a row and a column, both counted from 0 at the
 * prompt's start, so the tests need no terminal.
 */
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
  // LC_CTYPE governs the C library's wide character functions and is set for the whole process;
  // setlocale returns null where the locale is not installed, which ends the test here.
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
  // The question is 38 characters long: filling a row exactly adds no row here, whereas placeAfter
  // moves on to column 0 of the next.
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
  // An end at column 0 leaves its row empty, so that row is not counted.
  EXPECT_EQ(rowsTaken({1, 0}), 1);
  EXPECT_EQ(toPromptStart({2, 7}), "\r\x1b[2A");
  EXPECT_EQ(toPromptStart({0, 7}), "\r");
  EXPECT_EQ(belowLine({0, 30}, {2, 4}), "\x1b[2B\r\n");
  // One row down is already the empty row {2, 0}, so no line feed follows, unlike the end at {2,
  // 4}.
  EXPECT_EQ(belowLine({1, 3}, {2, 0}), "\x1b[1B\r");
}

// A prompt and a line drawn from the prompt's start, and the bytes that
// draw them with the cursor left before the character at `cursor`.
struct DrawCase {
  const char* name;
  const char* prompt;
  std::wstring text;
  // An index into `text`, not a cell: after e and its combining mark it is 2, yet the column is 1.
  size_t cursor;
  int width;
  std::string drawn;
};

TEST(ScreenGeometryTest, DrawingShowsTheLineAndLeavesTheCursorInPlace) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  // With "> " and "abcd" at width 3, six cells fill two rows; the blank forces the wrap, the first
  // return goes back over it, and the second is the motion to column 0.
  const DrawCase cases[] = {
      {"within a row", "> ", L"ab", 2, 10, "> ab\r\x1b[4C"},
      {"full rows wrap by the margin, a blank takes the cursor on", "> ", L"abcd", 4, 3,
       "> abcd \r\r"},
      {"a mark takes no cell, the cursor between it and the next", "", L"e\u0301x", 2, 80,
       "e\xcc\x81x\r\x1b[1C"},
      {"a control character as ^X", "", L"a\x01", 2, 80, "a^A\r\x1b[3C"},
      {"a character the editor cannot print", "", std::wstring(1, wchar_t{0xdc41}), 1, 80,
       "\\U+DC41\r\x1b[7C"},
      {"a newline, the cursor on the row above", "", L"ab\ncd", 1, 80, "ab\r\ncd\x1b[1A\r\x1b[1C"},
      {"a wide character that does not fit goes to the next row", "", L"abc\u8868", 4, 4,
       "abc\xe8\xa1\xa8\r\x1b[2C"},
      {"a prompt that fills its row", "abc", L"", 0, 3, "abc \r\r"},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawLine(c.prompt, c.text, c.cursor, c.width), c.drawn);
  }
  EXPECT_TRUE(takesNoCell(L'\u0301'));
  EXPECT_FALSE(takesNoCell(L'e'));
  EXPECT_FALSE(takesNoCell(L'\x01'));
}

}  // namespace
