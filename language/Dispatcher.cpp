// The dispatcher: routes one line's tokens to the handlers of its command words.
#include "language/Dispatcher.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/DBEngine.h"
#include "language/CommandTable.h"
#include "language/TokenViews.h"

namespace dbshell {
inline namespace v2 {

using dbshell::internal::insertFromViews;
using dbshell::internal::InsertScratch;
using dbshell::internal::kStatements;
using dbshell::internal::sameToken;
using dbshell::internal::Statement;
using dbshell::internal::tokenizeViews;
using dbshell::internal::TokenViews;
using dbshell::internal::writeArgumentsListing;
using dbshell::internal::writeOut;

namespace {

// The banner of each statement, "\nPassing the following arguments to
// dbEngine: \nCommand: ", its word and an end of line, built at compile time
// so that it goes out in one write.
struct Banner {
  std::array<char, 80> text{};
  size_t size = 0;
};
constexpr std::array<Banner, kStatements.size()> kBanners = [] {
  constexpr std::string_view kHead = "\nPassing the following arguments to dbEngine: \nCommand: ";
  std::array<Banner, kStatements.size()> banners{};
  for (size_t i = 0; i < kStatements.size(); ++i) {
    Banner& banner = banners[i];
    for (const std::string_view part : {kHead, kStatements[i].word, std::string_view("\n")}) {
      for (const char c : part) {
        banner.text[banner.size++] = c;
      }
    }
  }
  return banners;
}();

std::string_view bannerOf(size_t statement) {
  return {kBanners[statement].text.data(), kBanners[statement].size};
}

// A token's size and first byte in one word: a token whose key is not a
// command word's is not that word, so most words are ruled out by one
// compare. Tokens are never empty.
constexpr uint64_t keyOf(std::string_view token) {
  return token.size() | uint64_t{static_cast<unsigned char>(token.front())} << 56;
}

constexpr std::array<uint64_t, kStatements.size()> kWordKeys = [] {
  std::array<uint64_t, kStatements.size()> keys{};
  for (size_t i = 0; i < kStatements.size(); ++i) {
    keys[i] = keyOf(kStatements[i].word);
  }
  return keys;
}();

// The first command word from position `from` on in kStatements that
// `token` is, or kStatements.size(): a loop of its own, which the compiler
// keeps in registers.
size_t nextWord(std::string_view token, size_t from) {
  const uint64_t key = keyOf(token);
  for (size_t i = from; i < kStatements.size(); ++i) {
    if (key == kWordKeys[i] && sameToken(token, kStatements[i].word)) {
      return i;
    }
  }
  return kStatements.size();
}

// Runs one handler on the tokens after its command word and, for the
// statements that have one, lists what it returns.
void run(const Statement& statement, std::span<const std::string_view> tokens, DBEngine& engine,
         InsertScratch& insert) {
  if (statement.handler == nullptr) {
    const size_t read = insertFromViews(tokens, engine, insert);
    writeArgumentsListing(tokens.subspan(read));
    return;
  }
  TokenList list;
  for (const std::string_view token : tokens) {
    list.pushBack(std::string(token));
  }
  TokenList rest = statement.handler(std::move(list), engine);
  if (statement.listsRemainder) {
    writeArgumentsListing(rest);
  }
}

// The dispatcher over the views of a line's tokens.
void dispatch(std::span<const std::string_view> tokens, DBEngine& engine, InsertScratch& insert) {
  if (tokens.empty()) {
    return;
  }
  if (!sameToken(tokens.back(), ";")) {
    writeOut("ERROR! missing semicolon \n");
    return;
  }
  // Each command word is tested once, in order, against the current first
  // token; after a match the following token is tested by the later words.
  // The final ";" is never a command word, so tokens remain after a match.
  size_t first = 0;
  for (size_t i = nextWord(tokens[first], 0); i < kStatements.size();
       i = nextWord(tokens[first], i + 1)) {
    writeOut(bannerOf(i));
    ++first;
    run(kStatements[i], tokens.subspan(first), engine, insert);
  }
}

}  // namespace

// The interface takes the list by value; the dispatcher reads it in place.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void par_line(TokenList tokens, DBEngine& engine) {
  const TokenViews views(tokens.begin(), tokens.end());
  InsertScratch insert;
  dispatch(views, engine, insert);
}

// The interface takes the line by value; the log and the tokenizer only read it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void parse(std::string line, DBEngine& engine) { LineParser().parse(line, engine); }

void LineParser::parse(std::string_view line, DBEngine& engine) {
  engine.beginStatement();
  insert_.insertedInto = -1;
  try {
    engine.storeStatementLine(line);
    tokenizeViews(line, tokens_);
    dispatch(tokens_, engine, insert_);
    if (insert_.insertedInto >= 0) {
      // The values are views of the line: the log need not keep them twice.
      engine.storeLineByCells(line, insert_.insertedInto, insert_.values);
    }
  } catch (const std::bad_alloc&) {
    engine.rollbackStatement();
    throw;
  } catch (const std::length_error&) {
    engine.rollbackStatement();
    throw;
  } catch (...) {
    // The statement stays open, its line stored, for the caller to keep or
    // roll back.
    engine.settleLog();
    throw;
  }
  engine.commitStatement();
}

}  // namespace v2
}  // namespace dbshell
