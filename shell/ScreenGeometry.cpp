#include "shell/ScreenGeometry.h"

#include <algorithm>
#include <climits>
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

namespace {

// Lays `text` out after a prompt of `promptCells` cells as the editor does,
// handing `put` each character with the cells it takes, and a row change:
// (L'\n', 0) for a newline of the text, (L'\0', 0) where a row is full or a
// character does not fit on it; returns the place after the text.
template <class Put>
ScreenPlace layOut(int promptCells, std::wstring_view text, int width, Put put) {
  ScreenPlace place{promptCells / width, promptCells % width};
  const auto nextRow = [&](wchar_t why) {
    place = {place.row + 1, 0};
    put(why, 0);
  };
  for (const wchar_t c : text) {
    if (c == L'\n') {
      nextRow(L'\n');
      continue;
    }
    if (c == L'\t') {
      // Blanks to the next tab stop, each wrapping as a character would.
      do {
        put(L' ', 1);
        if (++place.column >= width) {
          nextRow(L'\0');
        }
      } while (place.column % kTabStop != 0);
      continue;
    }
    const int cells = cellsOf(c);
    if (place.column + cells > width) {
      nextRow(L'\0');
    }
    put(c, cells);
    place.column += cells;
    if (place.column >= width) {
      nextRow(L'\0');
    }
  }
  return place;
}

// Appends `c` to `out` in the locale's encoding.
void appendEncoded(std::string& out, wchar_t c) {
  char encoded[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t length = std::wcrtomb(encoded, c, &state);
  if (length != static_cast<size_t>(-1)) {
    out.append(encoded, length);
  }
}

// Appends `c` as the editor shows it: a control character as "^X", a
// character it cannot print as "\U+XXXX".
void appendShown(std::string& out, wchar_t c) {
  if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
    out += '^';
    appendEncoded(out, c == 0x7f ? L'?' : static_cast<wchar_t>(c | 0x40));
    return;
  }
  if (std::iswprint(static_cast<wint_t>(c)) != 0) {
    appendEncoded(out, c);
    return;
  }
  const int digits = c > 0xffff ? 5 : 4;
  out += "\\U+";
  for (int digit = digits - 1; digit >= 0; --digit) {
    out += "0123456789ABCDEF"[(static_cast<unsigned>(c) >> (4 * digit)) & 0xfu];
  }
}

}  // namespace

bool takesNoCell(wchar_t c) {
  return std::iswprint(static_cast<wint_t>(c)) != 0 && ::wcwidth(c) <= 0;
}

ScreenPlace placeAfter(int promptCells, std::wstring_view text, int width) {
  return layOut(promptCells, text, width, [](wchar_t /*c*/, int /*cells*/) {});
}

std::string drawLine(std::string_view prompt, std::wstring_view text, size_t cursor, int width) {
  const int promptCells = static_cast<int>(prompt.size());
  // Full rows wrap by the terminal's own margin, so that a terminal that
  // rewraps its rows on a resize rewraps these too.
  std::string out(prompt);
  bool wrapped = promptCells > 0 && promptCells % width == 0;
  const ScreenPlace end = layOut(promptCells, text, width, [&](wchar_t c, int /*cells*/) {
    wrapped = c == L'\0';
    if (c == L'\n') {
      out += "\r\n";
    } else if (c != L'\0') {
      appendShown(out, c);
    }
  });
  if (wrapped) {
    // The cursor waits at the end of the full row: one blank takes it on to
    // the next.
    out += " \r";
  }
  const ScreenPlace place = placeAfter(promptCells, text.substr(0, cursor), width);
  return out + cursorUp(end.row - place.row) + toColumn(place.column);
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
