#include "shell/Completion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <span>
#include <utility>

#include "language/CommandTable.h"
#include "language/TokenViews.h"

using dbshell::internal::findStatement;
using dbshell::internal::isTokenBlank;
using dbshell::internal::kAssignment;
using dbshell::internal::kCommandWords;
using dbshell::internal::kKeyClause;
using dbshell::internal::kListClose;
using dbshell::internal::kListOpen;
using dbshell::internal::kListSeparator;
using dbshell::internal::Slot;
using dbshell::internal::Statement;
using dbshell::internal::Tail;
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

// The words that can stand past the slots of `statement`, given `tokens`,
// the whole tokens before the word being completed, which fill its slots.
std::vector<std::string> tailWords(const Statement& statement,
                                   const std::vector<std::string>& tokens, const DBEngine& engine) {
  const size_t count = tokens.size();
  const size_t tailStart = statement.slots.size() + 1;
  const std::string& previous = tokens[count - 1];
  switch (statement.tail) {
    case Tail::kNone:
      return {};
    case Tail::kKeyClause: {
      if (previous == kListClose && !contains(tokens, tailStart, kKeyClause.front())) {
        return {std::string(kKeyClause.front())};
      }
      for (size_t i = 0; i + 1 < kKeyClause.size(); ++i) {
        if (previous == kKeyClause[i]) {
          return {std::string(kKeyClause[i + 1])};
        }
      }
      return {};
    }
    case Tail::kColumnAssignments: {
      if (contains(tokens, tailStart, kListClose)) {
        return {};
      }
      // A column name follows the opening, a separator, or a whole
      // assignment (the separator is optional).
      const bool afterAssignment = count >= tailStart + 2 && tokens[count - 2] == kAssignment;
      if (previous == kListOpen || previous == kListSeparator || afterAssignment) {
        const auto table =
            std::find_if(statement.slots.begin(), statement.slots.end(),
                         [](const Slot& slot) { return slot.kind == Slot::Kind::kTableName; });
        if (table != statement.slots.end()) {
          return columnNames(engine,
                             tokens[1 + static_cast<size_t>(table - statement.slots.begin())]);
        }
      }
      return {};
    }
  }
  return {};
}

// The words that can stand after `tokens`, the whole tokens before the word
// being completed, whatever that word begins with: the statement's slots in
// turn, each fixed word among them matched, then what its tail takes.
std::vector<std::string> wordsAfter(const std::vector<std::string>& tokens,
                                    const DBEngine& engine) {
  const size_t count = tokens.size();
  if (count == 0) {
    return {kCommandWords.begin(), kCommandWords.end()};
  }
  const Statement* statement = findStatement(tokens[0]);
  if (statement == nullptr) {
    return {};
  }
  const std::span<const Slot> slots = statement->slots;
  for (size_t i = 1; i < count && i <= slots.size(); ++i) {
    const Slot& slot = slots[i - 1];
    const bool fixed = slot.kind == Slot::Kind::kKeyword || slot.kind == Slot::Kind::kSymbol;
    if (fixed && tokens[i] != slot.word) {
      return {};
    }
  }
  if (count > slots.size()) {
    return tailWords(*statement, tokens, engine);
  }
  const Slot& next = slots[count - 1];
  switch (next.kind) {
    case Slot::Kind::kKeyword:
      return {std::string(next.word)};
    case Slot::Kind::kTableName:
      return engine.getTableNames();
    case Slot::Kind::kSymbol:
    case Slot::Kind::kName:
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
