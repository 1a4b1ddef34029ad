#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/DBEngine.h"

// What Tab may put in place of the word that ends at the cursor: `word` is
// that word (empty when the cursor follows whitespace), `words` every word
// that can stand there and starts with it, sorted, each once.
struct Completions {
  std::string word;
  std::vector<std::string> words;
};

// Returns the completions of the last word of `beforeCursor`, the line up to
// the cursor, from the statement's grammar and the tables of `engine`: the
// command words first on a line, the keyword a statement takes next, a table
// name where one stands, and a column of the named table inside
// "UPDATE name SET (". Matching is case-sensitive. Reads the catalogue only.
Completions completeWord(std::string_view beforeCursor, const DBEngine& engine);

// Returns the longest prefix that all of `words` share and that ends at a
// whole UTF-8 character: it never cuts a character that some word goes on
// with. "" for no words.
std::string commonPrefix(const std::vector<std::string>& words);

// Returns the listing of `words` for a screen `width` columns wide, a line
// of text ending in "\n" for each row: all on one row, each followed by two
// blanks, when they fit; otherwise in columns of equal width, read down,
// with as many columns as fit (at least one). A word's width is the screen
// cells of its UTF-8 characters by wcwidth in the current locale: none for
// a combining mark, two for a wide character, one for a character the
// locale cannot print and for a byte that starts no character.
std::string listInColumns(const std::vector<std::string>& words, int width);
