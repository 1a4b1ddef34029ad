// The dispatcher: routes one line's tokens to the handlers of its command words.
#include "language/Dispatcher.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/DBEngine.h"
#include "language/CreateStatement.h"
#include "language/ShortStatements.h"
#include "language/TokenViews.h"
#include "language/UpdateDeleteStatements.h"

using dbshell::internal::insertFromViews;
using dbshell::internal::InsertScratch;
using dbshell::internal::kCommandWords;
using dbshell::internal::tokenizeViews;
using dbshell::internal::TokenViews;
using dbshell::internal::writeOut;
using dbshell::internal::writeTokenListing;

namespace {

using Handler = TokenList (*)(TokenList, DBEngine&);

// What a command word runs.
struct Action {
  Handler handler;       // null for INSERT, which reads the token views in place
  bool printsRemainder;  // the dispatcher lists the tokens the handler returns
};

// The actions of kCommandWords, in its order.
constexpr Action kActions[] = {
    {nullptr, true},  {createCMD, true}, {deleteCMD, true}, {updateCMD, true}, {showCMD, false},
    {exitCMD, false}, {openCMD, false},  {saveCMD, false},  {closeCMD, false},
};
static_assert(std::size(kActions) == kCommandWords.size());

// The banner of each of kCommandWords, "\nPassing the following arguments to
// dbEngine: \nCommand: ", the word and an end of line, built at compile time
// so that it goes out in one write.
struct Banner {
  std::array<char, 80> text{};
  size_t size = 0;
};
constexpr std::array<Banner, kCommandWords.size()> kBanners = [] {
  constexpr std::string_view kHead = "\nPassing the following arguments to dbEngine: \nCommand: ";
  std::array<Banner, kCommandWords.size()> banners{};
  for (size_t i = 0; i < kCommandWords.size(); ++i) {
    Banner& banner = banners[i];
    for (const std::string_view part : {kHead, kCommandWords[i], std::string_view("\n")}) {
      for (const char c : part) {
        banner.text[banner.size++] = c;
      }
    }
  }
  return banners;
}();

struct Command {
  std::string_view word;
  Action action;
  std::string_view banner;
};

// The command words with their actions and banners, in the order the
// dispatcher tests them.
constexpr std::array<Command, kCommandWords.size()> kCommands = [] {
  std::array<Command, kCommandWords.size()> commands{};
  for (size_t i = 0; i < kCommandWords.size(); ++i) {
    commands[i] = {kCommandWords[i], kActions[i], {kBanners[i].text.data(), kBanners[i].size}};
  }
  return commands;
}();

// Runs one handler on the tokens after its command word and, for the
// statements that have one, lists what it returns.
void run(const Action& action, std::span<const std::string_view> tokens, DBEngine& engine,
         InsertScratch& insert) {
  if (action.handler == nullptr) {
    const size_t read = insertFromViews(tokens, engine, insert);
    writeOut("arguments: \n");
    writeTokenListing(tokens.subspan(read));
    return;
  }
  TokenList list;
  for (const std::string_view token : tokens) {
    list.pushBack(std::string(token));
  }
  TokenList rest = action.handler(std::move(list), engine);
  if (action.printsRemainder) {
    writeOut("arguments: \n");
    writeTokenListing(rest);
  }
}

// The dispatcher over the views of a line's tokens.
void dispatch(std::span<const std::string_view> tokens, DBEngine& engine, InsertScratch& insert) {
  if (tokens.empty()) {
    return;
  }
  if (tokens.back() != ";") {
    writeOut("ERROR! missing semicolon \n");
    return;
  }
  // Each command word is tested once, in order, against the current first
  // token; after a match the following token is tested by the later words.
  // The final ";" is never a command word, so tokens remain after a match.
  size_t first = 0;
  for (const Command& command : kCommands) {
    if (tokens[first] != command.word) {
      continue;
    }
    writeOut(command.banner);
    ++first;
    run(command.action, tokens.subspan(first), engine, insert);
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

void LineParser::parse(const std::string& line, DBEngine& engine) {
  engine.beginStatement();
  try {
    engine.storeCommands(line);
    tokenizeViews(line, tokens_);
    dispatch(tokens_, engine, insert_);
  } catch (const std::bad_alloc&) {
    engine.rollbackStatement();
    throw;
  } catch (const std::length_error&) {
    engine.rollbackStatement();
    throw;
  }
  engine.commitStatement();
}
