#include "language/Parserv4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(Parserv4Test, TokenizeSplitsAtWhitespaceAndEchoes) {
  struct Case {
    std::string line;
    Strings tokens;
    std::string echo;
  };
  const Case cases[] = {
      {"SHOW Food ;", {"SHOW", "Food", ";"}, "TokenList: SHOW  Food  ;  \n"},
      {" \t SHOW\t\tFood \r\n;\v\f", {"SHOW", "Food", ";"}, "TokenList: SHOW  Food  ;  \n"},
      {"", {}, "TokenList: \n"},
      {" \t\r ", {}, "TokenList: \n"},
      {"Food;(\"a b\")", {"Food;(\"a", "b\")"}, "TokenList: Food;(\"a  b\")  \n"},
      {std::string("a\0b \xff;", 6), {std::string("a\0b", 3), "\xff;"},
       std::string("TokenList: a\0b  \xff;  \n", 21)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStdout();
    TokenList tokens = tokenize(c.line);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.echo);
    EXPECT_EQ(tokens.toVector(), c.tokens);
  }
}

TEST(Parserv4Test, TokenListCopiesKeepOnlyTheRest) {
  TokenList tokens{"a", "b", "c"};
  tokens.popFront();
  TokenList copy = tokens;
  copy.popFront();
  EXPECT_EQ(tokens.toVector(), (Strings{"b", "c"}));
  EXPECT_EQ(copy.toVector(), Strings{"c"});
  EXPECT_EQ(copy.front(), "c");
  EXPECT_EQ(copy.back(), "c");
  copy.popFront();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.size(), 0);
  EXPECT_EQ(tokens[1], "c");
}

TEST(Parserv4Test, DisplayTokenListPutsOneTokenPerLine) {
  testing::internal::CaptureStdout();
  displayTokenList(TokenList{")", ";"});
  displayTokenList(TokenList{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TokenList: \n)\n;\nTokenList: \n");
}

TEST(Parserv4Test, ParseRecordsStartUnset) {
  PAttribute attribute;
  EXPECT_EQ(attribute.getPAttribute(), "~");
  EXPECT_EQ(attribute.getPAttributeType(), "~");
  EXPECT_FALSE(attribute.getPAttributeKey());
  EXPECT_EQ(attribute.getPAttributeSize(), 0);
  attribute.setPAttributeKey();
  attribute.setPAttributeSize(-3);
  EXPECT_TRUE(attribute.getPAttributeKey());
  EXPECT_EQ(attribute.getPAttributeSize(), -3);
  EXPECT_EQ(PRelation().getName(), "~");
  EXPECT_EQ(PRelation("t").getName(), "t");
  EXPECT_EQ(POperand().getPOperand(), "~");
  EXPECT_EQ(POp().getPOp(), "~");
}

TEST(Parserv4Test, ParseLogsEveryLineBeforeDispatching) {
  DBEngine engine;
  testing::internal::CaptureStdout();
  parse("", engine);
  parse("SHOW Food", engine);
  parse("nothing here ;", engine);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TokenList: \n"
            "TokenList: SHOW  Food  \nERROR! missing semicolon \n"
            "TokenList: nothing  here  ;  \n");
}

TEST(Parserv4Test, ExitEndsTheRunWithStatusZero) {
  EXPECT_EXIT(
      {
        DBEngine engine;
        parse("EXIT now ;", engine);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Parserv4Test, ExitGoesThroughTheExitHandler) {
  DBEngine engine;
  engine.setExitHandler([](int status) { throw status; });
  testing::internal::CaptureStdout();
  try {
    parse("EXIT ;", engine);
    ADD_FAILURE() << "EXIT returned";
  } catch (int status) {
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TokenList: EXIT  ;  \n\nPassing the following arguments to dbEngine: \nCommand: EXIT\n");
}

}  // namespace
