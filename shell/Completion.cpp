#include "shell/Completion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <utility>

#include "language/Dispatcher.h"
#include "language/TokenViews.h"

using dbshell::internal::isTokenBlank;
using dbshell::internal::kCommandWords;
using dbshell::internal::TokenScanner;

namespace {

// The whole tokens of `text`, split as the tokenizer splits a line.
std::vector<std::string> splitTokens(std::string_view text) {
  std::vector<std::string> tokens;
  TokenScanner scanner(text);
  std::string_view token;
  while (scanner.next(token)) {
    tokens.emplace_back(token);
  }
  return tokens;
}

bool contains(const std::vector<std::string>& tokens, size_t from, std::string_view token) {
  return from < tokens.size() && std::find(tokens.begin() + static_cast<std::ptrdiff_t>(from),
                                           tokens.end(), token) != tokens.end();
}

std::vector<std::string> columnNames(const DBEngine& engine, const std::string& table) {
  std::vector<std::string> names;
  const Relation* relation = engine.findTable(table);
  if (relation != nullptr) {
    for (const Attribute& column : relation->columns()) {
      names.push_back(column.getName());
    }
  }
  return names;
}

// The words that can stand after `tokens`, the whole tokens before the word
// being completed, whatever that word begins with.
std::vector<std::string> wordsAfter(const std::vector<std::string>& tokens,
                                    const DBEngine& engine) {
  const size_t count = tokens.size();
  if (count == 0) {
    return {kCommandWords.begin(), kCommandWords.end()};
  }
  const std::string& command = tokens[0];
  const std::string& previous = tokens[count - 1];
  if (command == "CREATE") {
    if (count == 1) {
      return {"TABLE"};
    }
    // CREATE TABLE name ( columns ) PRIMARY KEY ( columns ) ;
    if (tokens[1] == "TABLE" && count >= 4 && tokens[3] == "(") {
      const bool keyClause = contains(tokens, 4, "PRIMARY");
      if (previous == ")" && !keyClause) {
        return {"PRIMARY"};
      }
      if (previous == "PRIMARY") {
        return {"KEY"};
      }
    }
    return {};
  }
  if (command == "INSERT") {
    // INSERT INTO name VALUES FROM ...
    if (count == 1) {
      return {"INTO"};
    }
    if (tokens[1] != "INTO") {
      return {};
    }
    if (count == 2) {
      return engine.getTableNames();
    }
    if (count == 3) {
      return {"VALUES"};
    }
    if (count == 4 && tokens[3] == "VALUES") {
      return {"FROM"};
    }
    return {};
  }
  if (command == "DELETE") {
    // DELETE FROM name ;
    if (count == 1) {
      return {"FROM"};
    }
    if (count == 2 && tokens[1] == "FROM") {
      return engine.getTableNames();
    }
    return {};
  }
  if (command == "SHOW") {
    return count == 1 ? engine.getTableNames() : std::vector<std::string>{};
  }
  if (command == "UPDATE") {
    // UPDATE name SET ( column = value [,] column = value ... ) ;
    if (count == 1) {
      return engine.getTableNames();
    }
    if (count == 2) {
      return {"SET"};
    }
    if (count >= 4 && tokens[2] == "SET" && tokens[3] == "(" && !contains(tokens, 4, ")")) {
      // A column name follows "(", ",", or a whole assignment (the comma is optional).
      const bool afterAssignment = count >= 6 && tokens[count - 2] == "=";
      if (previous == "(" || previous == "," || afterAssignment) {
        return columnNames(engine, tokens[1]);
      }
    }
    return {};
  }
  return {};
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The code point of the UTF-8 character at the start of `text` and its
// length in bytes; a byte that starts no whole character is one of length 1
// and no code point (-1).
std::pair<int32_t, size_t> decodeCharacter(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  size_t length = 1;
  int32_t code = lead;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
  } else if (lead >= 0x80) {
    return {-1, 1};
  }
  if (text.size() < length) {
    return {-1, 1};
  }
  for (size_t at = 1; at < length; ++at) {
    if (!isContinuation(text[at])) {
      return {-1, 1};
    }
    code = (code << 6) | (static_cast<unsigned char>(text[at]) & 0x3f);
  }
  // Overlong forms, surrogates and code points past Unicode's last.
  constexpr int32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) {
    return {-1, 1};
  }
  return {code, length};
}

// The screen cells `word` takes: each UTF-8 character as many as wcwidth
// gives it (none for a combining mark, two for a wide character), one for a
// character the locale cannot print and for a byte that starts none.
size_t cellCount(std::string_view word) {
  size_t cells = 0;
  while (!word.empty()) {
    const auto [code, length] = decodeCharacter(word);
    const int width = code < 0 ? -1 : ::wcwidth(static_cast<wchar_t>(code));
    cells += width < 0 ? 1 : static_cast<size_t>(width);
    word.remove_prefix(length);
  }
  return cells;
}

}  // namespace

Completions completeWord(std::string_view beforeCursor, const DBEngine& engine) {
  size_t wordStart = beforeCursor.size();
  while (wordStart > 0 && !isTokenBlank(beforeCursor[wordStart - 1])) {
    --wordStart;
  }
  Completions result;
  result.word = std::string(beforeCursor.substr(wordStart));
  for (std::string& word : wordsAfter(splitTokens(beforeCursor.substr(0, wordStart)), engine)) {
    if (word.starts_with(result.word)) {
      result.words.push_back(std::move(word));
    }
  }
  std::sort(result.words.begin(), result.words.end());
  result.words.erase(std::unique(result.words.begin(), result.words.end()), result.words.end());
  return result;
}

std::string commonPrefix(const std::vector<std::string>& words) {
  if (words.empty()) {
    return "";
  }
  size_t length = words.front().size();
  for (const std::string& word : words) {
    length = std::min(length, word.size());
    while (word.compare(0, length, words.front(), 0, length) != 0) {
      --length;
    }
  }
  // A word that goes on with a UTF-8 continuation byte would be cut inside
  // a character: the prefix ends before that character instead.
  const auto cutsCharacter = [&](const std::string& word) {
    return word.size() > length && isContinuation(word[length]);
  };
  while (length > 0 && std::any_of(words.begin(), words.end(), cutsCharacter)) {
    --length;
  }
  return words.front().substr(0, length);
}

std::string listInColumns(const std::vector<std::string>& words, int width) {
  const size_t columns = static_cast<size_t>(std::max(width, 1));
  size_t widest = 0;
  size_t oneRow = 0;
  for (const std::string& word : words) {
    const size_t cells = cellCount(word);
    widest = std::max(widest, cells);
    oneRow += cells + 2;
  }
  std::string listing;
  if (oneRow <= columns) {
    for (const std::string& word : words) {
      listing += word;
      listing += "  ";
    }
    return listing + "\n";
  }
  // Each row ends before the last column, so that no row wraps.
  const size_t step = widest + 2;
  const size_t across = std::max<size_t>(1, (columns + 1) / step);
  const size_t rows = (words.size() + across - 1) / across;
  for (size_t row = 0; row < rows; ++row) {
    for (size_t column = 0; column < across; ++column) {
      const size_t at = column * rows + row;
      if (at >= words.size()) {
        break;
      }
      if (column > 0) {
        listing.append(step - cellCount(words[at - rows]), ' ');
      }
      listing += words[at];
    }
    listing += "\n";
  }
  return listing;
}
