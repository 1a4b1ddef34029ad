#include "shell/ScreenGeometry.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {

// The editor shows a tab as blanks to the next multiple of this column.
constexpr int kTabStop = 8;

}  // namespace

int cellsOf(wchar_t c) {
  if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
    return 2;
  }
  if (std::iswprint(static_cast<wint_t>(c)) != 0) {
    return std::max(::wcwidth(c), 0);
  }
  return c > 0xffff ? 8 : 7;
}

ScreenPlace placeAfter(int promptCells, std::wstring_view text, int width) {
  ScreenPlace place{promptCells / width, promptCells % width};
  for (const wchar_t c : text) {
    if (c == L'\n') {
      place = {place.row + 1, 0};
      continue;
    }
    if (c == L'\t') {
      // Blanks to the next tab stop, each wrapping as a character would.
      do {
        if (++place.column >= width) {
          place = {place.row + 1, 0};
        }
      } while (place.column % kTabStop != 0);
      continue;
    }
    const int cells = cellsOf(c);
    if (place.column + cells > width) {
      place = {place.row + 1, 0};
    }
    place.column += cells;
    if (place.column >= width) {
      place = {place.row + 1, 0};
    }
  }
  return place;
}

int rowsBelowStart(std::string_view text, int width) {
  return text.empty() ? 0 : static_cast<int>(text.size() - 1) / width;
}

std::string cursorDown(int rows) { return rows > 0 ? "\x1b[" + std::to_string(rows) + "B" : ""; }
std::string cursorUp(int rows) { return rows > 0 ? "\x1b[" + std::to_string(rows) + "A" : ""; }
std::string toColumn(int column) {
  return "\r" + (column > 0 ? "\x1b[" + std::to_string(column) + "C" : std::string());
}

int rowsTaken(ScreenPlace end) { return end.row + (end.column > 0 ? 1 : 0); }

std::string toPromptStart(ScreenPlace cursor) { return "\r" + cursorUp(cursor.row); }

std::string belowLine(ScreenPlace cursor, ScreenPlace end) {
  return cursorDown(end.row - cursor.row) + (end.column > 0 ? "\r\n" : "\r");
}
