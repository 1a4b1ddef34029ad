#pragma once

#include <string>
#include <string_view>

// Where the editor's prompt and line stand on the screen: the cells each
// character takes as the editor shows it, the row and column a text ends at
// on a screen of a given width, and the cursor motions between such places.
// Pure arithmetic on characters and widths; nothing here touches the terminal.

// A row and a column, counted from the start of the prompt's first row.
struct ScreenPlace {
  int row = 0;
  int column = 0;
};

// The columns the editor gives a character on screen: a control character
// shows as "^X", a character it cannot print as "\U+XXXX", a tab is laid out
// by placeAfter.
int cellsOf(wchar_t c);

// The place the text ends at when it follows a prompt of `promptCells`
// cells, on a screen `width` columns wide, as the editor lays it out: a row
// that is full goes on at the next one, a newline starts one, a tab goes to
// the next multiple of eight columns. REQUIRES: width > 0.
ScreenPlace placeAfter(int promptCells, std::wstring_view text, int width);

// Whether `c` is printable yet takes no cell of its own (a combining mark,
// a zero-width joiner): the terminal puts it on the cell before it.
bool takesNoCell(wchar_t c);

// What the terminal must be sent to show `prompt` and `text` from the start
// of the prompt's row, laid out as placeAfter does, each character as the
// editor shows it, with the cursor left before the character at index
// `cursor` of `text`. Expects the rows it covers to be clear.
// REQUIRES: width > 0, cursor <= text.size().
std::string drawLine(std::string_view prompt, std::wstring_view text, size_t cursor, int width);

// How many rows below the first one the text ends at, for a text of its own
// on a row of its own (a question below the line).
int rowsBelowStart(std::string_view text, int width);

// The rows the prompt and the line take when the line ends at `end`: a line
// that fills its last row exactly has the cursor at the start of the next.
int rowsTaken(ScreenPlace end);

// The terminal's sequences for moving the cursor `rows` rows down or up
// (nothing for 0 or less), and to `column` of its row.
std::string cursorDown(int rows);
std::string cursorUp(int rows);
std::string toColumn(int column);
// From the cursor at `cursor` in the line to the start of the prompt's row.
std::string toPromptStart(ScreenPlace cursor);
// From the cursor at `cursor` in the line that ends at `end` to the start of
// the row below the line.
std::string belowLine(ScreenPlace cursor, ScreenPlace end);
