/*
 * Checks that moving a TokenList hands over just the tokens not yet popped and leaves the source
 * equal to a new list. A table varies how many tokens are popped first and whether the move
 * constructs or assigns, and each case ends by refilling the source. A separate test moves a list
 * onto itself.
 */
#include "language/TokenList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Expects `list` to be empty and to take tokens as a new list does.
void expectEmptyAndUsable(TokenList& list) {
  EXPECT_EQ(list.size(), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  EXPECT_EQ(list, TokenList());
  list.pushBack("x");
  list.pushBack(";");
  EXPECT_EQ(list.size(), 2);
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(list.front(), "x");
  EXPECT_EQ(list.back(), ";");
  EXPECT_EQ(list.toVector(), (Strings{"x", ";"}));
  // Popping after the refill shows that removal starts at the first new token, whatever was popped
  // before the move.
  list.popFront();
  EXPECT_EQ(list.toVector(), (Strings{";"}));
}

TEST(TokenListTest, AMovedFromListIsEmptyAndUsable) {
  struct Case {
    const char* name;
    int popped;     // tokens removed from the front before the move
    bool assign;    // moved by assignment rather than by construction
    Strings moved;  // what the list moved to holds
  };
  const Case cases[] = {
      {"construct, none removed", 0, false, {"a", "b", ";"}},
      {"construct, one removed", 1, false, {"b", ";"}},
      {"construct, all removed", 3, false, {}},
      {"assign, none removed", 0, true, {"a", "b", ";"}},
      {"assign, two removed", 2, true, {";"}},
      {"assign, all removed", 3, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenList source{"a", "b", ";"};
    for (int i = 0; i < c.popped; ++i) {
      source.popFront();
    }
    TokenList target{"old", "tokens"};
    // The target still holds "tokens" here, so old content that survived the assignment would show
    // in the comparison below.
    target.popFront();
    if (c.assign) {
      target = std::move(source);
    } else {
      // Copying the constructed list into target lets both kinds of move share the checks below.
      TokenList built(std::move(source));
      target = built;
    }
    EXPECT_EQ(target.toVector(), c.moved);
    EXPECT_EQ(target.size(), static_cast<int>(c.moved.size()));
    expectEmptyAndUsable(source);
  }
}

TEST(TokenListTest, AListMovedOntoItselfKeepsItsTokens) {
  TokenList list{"a", "b", ";"};
  list.popFront();
  TokenList& same = list;
  list = std::move(same);
  EXPECT_EQ(list.toVector(), (Strings{"b", ";"}));
}

}  // namespace
