#include "language/Parserv4.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/Output.h"
#include "tests/support/Tables.h"

namespace {

using Strings = std::vector<std::string>;
using Handler = TokenList (*)(TokenList, DBEngine&);

constexpr const char* kTooSoon = "Syntax error! the statement ends too soon.\n";

// What one handler call printed and returned, or the status it ended the run with.
struct Outcome {
  std::string output;
  Strings rest;
  std::optional<int> status;
};

Outcome run(Handler handler, const Strings& tokens, DBEngine& engine) {
  engine.setExitHandler([](int status) { throw status; });
  Outcome outcome;
  CapturedStdout captured;
  try {
    outcome.rest = handler(TokenList(tokens), engine).toVector();
  } catch (int status) {
    outcome.status = status;
  }
  outcome.output = captured.take();
  return outcome;
}

// Each column as "name type length", with " key" for a key column, joined by "; ".
std::string describeColumns(const Relation& table) {
  std::string text;
  for (const Attribute& column : table.columns()) {
    if (!text.empty()) {
      text += "; ";
    }
    text += column.getName() + " " + column.getType() + " " + std::to_string(column.getLength());
    if (column.isKey()) {
      text += " key";
    }
  }
  return text;
}

// A table "t" with an integer column n and a string column s, holding one row.
void createNumbersTable(DBEngine& engine) {
  engine.createTable("t", {withCells(Attribute("n", "INTEGER", true), {"0"}),
                           withCells(Attribute("s", "VARCHAR", false, 10), {"zero"})});
}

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
      {std::string("a\0b \xff;", 6),
       {std::string("a\0b", 3), "\xff;"},
       std::string("TokenList: a\0b  \xff;  \n", 21)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CapturedStdout captured;
    TokenList tokens = tokenize(c.line);
    EXPECT_EQ(captured.take(), c.echo);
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
  EXPECT_EQ(printedBy([&] {
              displayTokenList(TokenList{")", ";"});
              displayTokenList(TokenList{});
            }),
            "TokenList: \n)\n;\nTokenList: \n");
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
  EXPECT_EQ(printedBy([&] {
              parse("", engine);
              parse("SHOW Food", engine);
              parse("nothing here ;", engine);
            }),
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
  CapturedStdout captured;
  try {
    parse("EXIT ;", engine);
    ADD_FAILURE() << "EXIT returned";
  } catch (int status) {
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(
      captured.take(),
      "TokenList: EXIT  ;  \n\nPassing the following arguments to dbEngine: \nCommand: EXIT\n");
}

TEST(Parserv4Test, CreateBuildsTheDeclaredColumnsAndKeys) {
  struct Case {
    const char* name;
    Strings tokens;
    std::string columns;
    Strings rest;
  };
  const Case cases[] = {
      {"commas and a key",
       {"TABLE", "t", "(", "a", "INTEGER", ",", "b", "VARCHAR(10)", ")", "PRIMARY", "KEY", "(", "a",
        ")", ";"},
       "a INTEGER 0 key; b VARCHAR 10",
       {")", ";"}},
      {"no commas, two keys",
       {"TABLE", "t", "(", "a", "INTEGER", "b", "CHAR(8)", ")", "PRIMARY", "KEY", "(", "a", ",",
        "b", ")", ";"},
       "a INTEGER 0 key; b CHAR 8 key",
       {")", ";"}},
      {"a key name borne by two columns marks both",
       {"TABLE", "t", "(", "a", "INTEGER", "a", "VARCHAR(3)", "c", "INTEGER", ")", "PRIMARY", "KEY",
        "(", "a", ")", ";"},
       "a INTEGER 0 key; a VARCHAR 3 key; c INTEGER 0",
       {")", ";"}},
      {"the key list's own ( is matched as a key name",
       {"TABLE", "t", "(", "(", "INTEGER", "b", "INTEGER", ")", "PRIMARY", "KEY", "(", "b", ")",
        ";"},
       "( INTEGER 0 key; b INTEGER 0 key",
       {")", ";"}},
      {"a key name that no column bears",
       {"TABLE", "t", "(", "a", "INTEGER", ")", "PRIMARY", "KEY", "(", "z", ")", ";"},
       "a INTEGER 0",
       {")", ";"}},
      {"PRIMARY KEY without (",
       {"TABLE", "t", "(", "a", "INTEGER", ")", "PRIMARY", "KEY", "a", ";"},
       "a INTEGER 0",
       {"a", ";"}},
      {"PRIMARY without KEY",
       {"TABLE", "t", "(", "a", "INTEGER", ")", "PRIMARY", "(", "a", ")", ";"},
       "a INTEGER 0",
       {"PRIMARY", "(", "a", ")", ";"}},
      {"no columns", {"TABLE", "t", "(", ")", ";"}, "", {";"}},
      {"words after the column list",
       {"TABLE", "t", "(", "a", "INTEGER", ")", "x", "y", ";"},
       "a INTEGER 0",
       {"x", "y", ";"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DBEngine engine;
    const Outcome outcome = run(createCMD, c.tokens, engine);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.rest, c.rest);
    ASSERT_EQ(engine.getRelations().size(), 1u);
    const Relation* table = engine.findTable("t");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(describeColumns(*table), c.columns);
    EXPECT_EQ(table->tupleCount(), 0);
  }
}

TEST(Parserv4Test, CreateReadsTheDeclaredLength) {
  struct Case {
    std::string typeToken;
    std::string type;
    std::optional<int> length;  // none: the length cannot be read
  };
  const Case cases[] = {
      {"VARCHAR(20)", "VARCHAR", 20},
      {"VARCHAR(20),", "VARCHAR", 20},
      {"CHAR(8)", "CHAR", 8},
      {"INTEGER(5)", "INTEGER", 5},
      {"VARCHAR(-3)", "VARCHAR", -3},
      {"VARCHAR(+7)", "VARCHAR", 7},
      {"VARCHAR(010)", "VARCHAR", 10},
      {"VARCHAR(-0)", "VARCHAR", 0},
      {"(20)", "", 20},
      {"VARCHAR(12", "VARCHAR", 12},
      {"VARCHAR(5abc)", "VARCHAR", 5},
      {"A(1)(2)", "A", 1},
      {"VARCHAR(2147483647)", "VARCHAR", 2147483647},
      {"VARCHAR(-2147483648)", "VARCHAR", -2147483647 - 1},
      {"VARCHAR(2147483648)", "", std::nullopt},
      {"VARCHAR(-2147483649)", "", std::nullopt},
      {"VARCHAR(99999999999999999999)", "", std::nullopt},
      {"VARCHAR()", "", std::nullopt},
      {"VARCHAR(", "", std::nullopt},
      {"VARCHAR(abc)", "", std::nullopt},
      {"VARCHAR( 5)", "", std::nullopt},
      {"VARCHAR(-)", "", std::nullopt},
      {"VARCHAR(+)", "", std::nullopt},
      {"VARCHAR(+-5)", "", std::nullopt},
      {"VARCHAR(-+5)", "", std::nullopt},
      {"VARCHAR(++5)", "", std::nullopt},
      {"VARCHAR", "", std::nullopt},
      {"integer", "", std::nullopt},
      {"INTEGER,", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeToken);
    DBEngine engine;
    const Outcome outcome = run(createCMD, {"TABLE", "t", "(", "a", c.typeToken, ")", ";"}, engine);
    if (c.length) {
      EXPECT_EQ(outcome.output, "");
      EXPECT_EQ(outcome.rest, Strings{";"});
      const Relation* table = engine.findTable("t");
      ASSERT_NE(table, nullptr);
      ASSERT_EQ(table->getSize(), 1);
      EXPECT_EQ(table->columns()[0].getType(), c.type);
      EXPECT_EQ(table->columns()[0].getLength(), *c.length);
    } else {
      EXPECT_EQ(outcome.output,
                "Syntax error! no length can be read from the type \"" + c.typeToken + "\".\n");
      EXPECT_EQ(outcome.rest, (Strings{")", ";"}));
      EXPECT_TRUE(engine.getRelations().empty());
    }
  }
}

TEST(Parserv4Test, CreateWithAnErrorCreatesNothing) {
  struct Case {
    const char* name;
    Strings tokens;
    std::string output;
    Strings rest;
  };
  const Case cases[] = {
      {"no TABLE", {"t", "(", ")", ";"}, "Syntax error! 1\n", {"t", "(", ")", ";"}},
      {"no ( after the name", {"TABLE", "t", "a", ";"}, "Syntax error! 2\n", {"a", ";"}},
      {"ends after TABLE", {"TABLE", ";"}, kTooSoon, {}},
      {"ends in the column list", {"TABLE", "t", "(", "a", "INTEGER", ";"}, kTooSoon, {";"}},
      {"ends in the key list",
       {"TABLE", "t", "(", "a", "INTEGER", ")", "PRIMARY", "KEY", "(", "a", ";"},
       kTooSoon,
       {}},
      {"a comma before the key list's )",
       {"TABLE", "t", "(", "a", "INTEGER", ")", "PRIMARY", "KEY", "(", "a", ",", ")", ";"},
       kTooSoon,
       {}},
      {"a declaration without a type",
       {"TABLE", "t", "(", "a", "INTEGER", "b", ")", ";"},
       "Syntax error! no length can be read from the type \")\".\n",
       {";"}},
      // Lists the dispatcher never passes (no final ";"): nothing is read past them.
      {"empty list", {}, kTooSoon, {}},
      {"only TABLE", {"TABLE"}, kTooSoon, {}},
      {"ends at (", {"TABLE", "t", "("}, kTooSoon, {}},
      {"ends after the column list", {"TABLE", "t", "(", ")"}, kTooSoon, {}},
      {"ends at PRIMARY", {"TABLE", "t", "(", ")", "PRIMARY"}, kTooSoon, {"PRIMARY"}},
      {"ends at KEY", {"TABLE", "t", "(", ")", "PRIMARY", "KEY"}, kTooSoon, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DBEngine engine;
    const Outcome outcome = run(createCMD, c.tokens, engine);
    EXPECT_FALSE(outcome.status.has_value());
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(outcome.rest, c.rest);
    EXPECT_TRUE(engine.getRelations().empty());
  }
}

TEST(Parserv4Test, InsertAppendsOneRow) {
  struct Case {
    const char* name;
    Strings values;  // the tokens after "VALUES" "FROM"
    Strings row;
    Strings rest;
  };
  const Case cases[] = {
      {"commas", {"(", "1", ",", "\"one\"", ")", ";"}, {"1", "one"}, {";"}},
      {"no commas", {"(", "1", "\"one\"", ")", ";"}, {"1", "one"}, {";"}},
      {"a comma after the last value",
       {"(", "1", ",", "\"one\"", ",", ")", ";"},
       {"1", "one"},
       {";"}},
      {"integers are not checked", {"(", "1.5,", "\"x\"", ")", ";"}, {"1.5,", "x"}, {";"}},
      {"a comma glued after the quote", {"(", "-", "\"x\",", ")", ";"}, {"-", "x"}, {";"}},
      {"an inner quote stays", {"(", "2", "\"a\"b\"c", ")", ";"}, {"2", "a\"b"}, {";"}},
      {"two quotes", {"(", "3", "\"\"", ")", ";"}, {"3", ""}, {";"}},
      {"a lone quote", {"(", "4", "\"", ")", ";"}, {"4", ""}, {";"}},
      {"only the opening quote", {"(", "5", "\"two", ")", ";"}, {"5", "two"}, {";"}},
      {"words after )", {"(", "6", "\"x\"", ")", "w", ";"}, {"6", "x"}, {"w", ";"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DBEngine engine;
    createNumbersTable(engine);
    Strings tokens{"INTO", "t", "VALUES", "FROM"};
    tokens.insert(tokens.end(), c.values.begin(), c.values.end());
    const Outcome outcome = run(insertCMD, tokens, engine);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.rest, c.rest);
    const Relation& table = *engine.findTable("t");
    ASSERT_EQ(table.tupleCount(), 2);
    EXPECT_EQ(table.getTuple(1), c.row);
    EXPECT_EQ(table.getTuple(0), (Strings{"0", "zero"}));
  }
}

TEST(Parserv4Test, InsertErrorsThatReturnInsertNothing) {
  struct Case {
    const char* name;
    Strings tokens;
    std::string output;
    Strings rest;
  };
  const char* const kTooFew =
      "Too few values trying to be inserted. Insert 2 values.\n"
      "The values should be: INTEGER\nVARCHAR(10)\n";
  const Case cases[] = {
      {"no INTO", {"t", "VALUES", ";"}, "Syntax error! 1\n", {"t", "VALUES", ";"}},
      {"no VALUES", {"INTO", "t", "FROM", "(", ";"}, "Syntax error! 2\n", {"FROM", "(", ";"}},
      {"no FROM", {"INTO", "t", "VALUES", "(", ";"}, "Syntax error! 2\n", {"VALUES", "(", ";"}},
      {"neither ( nor RELATION",
       {"INTO", "t", "VALUES", "FROM", "1", ";"},
       "Syntax error! 3\nSyntax error! 2\n",
       {"1", ";"}},
      {"RELATION",
       {"INTO", "t", "VALUES", "FROM", "RELATION", "r", ";"},
       "Not yet implemented.\n",
       {"r", ";"}},
      {"a ) for the string column: too few",
       {"INTO", "t", "VALUES", "FROM", "(", "1", ")", ";"},
       kTooFew,
       {";"}},
      {"no values", {"INTO", "t", "VALUES", "FROM", "(", ")", "x", ";"}, kTooFew, {"x", ";"}},
      {"ends in the values", {"INTO", "t", "VALUES", "FROM", "(", ";"}, kTooSoon, {}},
      {"ends before )", {"INTO", "t", "VALUES", "FROM", "(", ";", "\"x\""}, kTooSoon, {}},
      // Lists the dispatcher never passes (no final ";").
      {"empty list", {}, kTooSoon, {}},
      {"ends at the name", {"INTO", "t"}, kTooSoon, {}},
      {"ends at VALUES", {"INTO", "t", "VALUES"}, kTooSoon, {"VALUES"}},
      {"ends at FROM", {"INTO", "t", "VALUES", "FROM"}, kTooSoon, {}},
      {"ends at (", {"INTO", "t", "VALUES", "FROM", "("}, kTooSoon, {}},
      {"ends after a value", {"INTO", "t", "VALUES", "FROM", "(", "1"}, kTooSoon, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DBEngine engine;
    createNumbersTable(engine);
    const Outcome outcome = run(insertCMD, c.tokens, engine);
    EXPECT_FALSE(outcome.status.has_value());
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(outcome.rest, c.rest);
    EXPECT_EQ(engine.findTable("t")->tupleCount(), 1);
  }
}

TEST(Parserv4Test, InsertFatalStopsListTheTypesAndEndTheRun) {
  struct Case {
    const char* name;
    Strings values;  // the tokens after "VALUES" "FROM" "("
    std::string output;
  };
  const char* const kListing = "The values should be: INTEGER\nVARCHAR(10)\n";
  const Case cases[] = {
      {"a string for an integer column",
       {"\"1\"", "\"x\"", ")", ";"},
       std::string("Incorrect type matching. Tried to insert string.\n") + kListing},
      {"an integer for a string column",
       {"1", "2", ")", ";"},
       std::string("Incorrect type matching. Tried to insert integer.\n") + kListing},
      {"a value too many",
       {"1", "\"x\"", "3", ")", ";"},
       std::string("Too many values trying to be inserted. Only insert 2 values.") + kListing},
      {"no ) after the values",
       {"1", "\"x\"", ";"},
       std::string("Too many values trying to be inserted. Only insert 2 values.") + kListing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DBEngine engine;
    createNumbersTable(engine);
    Strings tokens{"INTO", "t", "VALUES", "FROM", "("};
    tokens.insert(tokens.end(), c.values.begin(), c.values.end());
    const Outcome outcome = run(insertCMD, tokens, engine);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(engine.findTable("t")->tupleCount(), 1);
  }
}

TEST(Parserv4Test, InsertIntoAnUnknownTableEndsTheRunBeforeReadingOn) {
  DBEngine engine;
  createNumbersTable(engine);
  const Outcome outcome = run(insertCMD, {"INTO", "x", "FOO", ";"}, engine);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "No Relation with this name.\n");
}

TEST(Parserv4Test, InsertFatalStopExitsWithStatusOne) {
  EXPECT_EXIT(
      {
        DBEngine engine;
        createNumbersTable(engine);
        insertCMD(TokenList{"INTO", "t", "VALUES", "FROM", "(", "\"1\"", "\"x\"", ")", ";"},
                  engine);
      },
      testing::ExitedWithCode(1), "");
}

TEST(Parserv4Test, InsertOffersTheRowToEveryTableOfTheName) {
  DBEngine engine;
  engine.createTable("d", {Attribute("a", "INTEGER", false)});
  engine.createTable("other", {Attribute("a", "INTEGER", false)});
  engine.createTable("d", {Attribute("b", "VARCHAR", false, 3)});
  const Outcome outcome =
      run(insertCMD, {"INTO", "d", "VALUES", "FROM", "(", "7", ")", ";"}, engine);
  EXPECT_EQ(outcome.output, "");
  const std::vector<Relation> tables = engine.getRelations();
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].getTuple(0), Strings{"7"});
  EXPECT_EQ(tables[1].tupleCount(), 0);
  EXPECT_EQ(tables[2].getTuple(0), Strings{"7"});
}

TEST(Parserv4Test, UpdateAndDeleteParseAndChangeNothing) {
  struct Case {
    const char* name;
    Handler handler;
    Strings tokens;
    std::string output;
    Strings rest;
  };
  const Case cases[] = {
      {"UPDATE with commas",
       updateCMD,
       {"t", "SET", "(", "a", "=", "1", ",", "b", "=", "2", ")", ";"},
       "",
       {")", ";"}},
      {"UPDATE without commas",
       updateCMD,
       {"t", "SET", "(", "a", "=", "1", "b", "=", "2", ")", ";"},
       "",
       {")", ";"}},
      {"UPDATE without =",
       updateCMD,
       {"t", "SET", "(", "a", "1", ")", ";"},
       "Syntax error! 2\nSyntax error! 2\n",
       {")", ";"}},
      {"UPDATE without (", updateCMD, {"t", "SET", "a", "=", "1", ";"}, "", {"a", "=", "1", ";"}},
      {"UPDATE without a name",
       updateCMD,
       {"SET", "(", "a", "=", "1", ")", ";"},
       "Syntax error! 1\n",
       {"(", "a", "=", "1", ")", ";"}},
      {"UPDATE leaves WHERE unread",
       updateCMD,
       {"t", "SET", "(", "a", "=", "1", ")", "WHERE", "x", ";"},
       "",
       {")", "WHERE", "x", ";"}},
      {"UPDATE ;", updateCMD, {";"}, kTooSoon, {}},
      {"UPDATE ends after =", updateCMD, {"t", "SET", "(", "a", "=", ";"}, kTooSoon, {}},
      {"UPDATE ends without )", updateCMD, {"t", "SET", "(", "a", "=", "1", ";"}, kTooSoon, {}},
      {"UPDATE ends after a name",
       updateCMD,
       {"t", "SET", "(", "a", ";"},
       std::string("Syntax error! 2\n") + kTooSoon,
       {}},
      {"UPDATE empty list", updateCMD, {}, kTooSoon, {}},
      {"UPDATE ends at SET", updateCMD, {"t", "SET"}, kTooSoon, {}},
      {"DELETE", deleteCMD, {"FROM", "t", ";"}, "", {"t", ";"}},
      {"DELETE leaves WHERE unread",
       deleteCMD,
       {"FROM", "t", "WHERE", "x", ";"},
       "",
       {"t", "WHERE", "x", ";"}},
      {"DELETE without FROM", deleteCMD, {"t", ";"}, "Syntax error!\n", {"t", ";"}},
      {"DELETE FROM ;", deleteCMD, {"FROM", ";"}, "", {";"}},
      {"DELETE empty list", deleteCMD, {}, kTooSoon, {}},
      {"DELETE ends at FROM", deleteCMD, {"FROM"}, kTooSoon, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DBEngine engine;
    createNumbersTable(engine);
    const Outcome outcome = run(c.handler, c.tokens, engine);
    EXPECT_FALSE(outcome.status.has_value());
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(outcome.rest, c.rest);
    ASSERT_EQ(engine.getRelations().size(), 1u);
    EXPECT_EQ(engine.findTable("t")->getTuple(0), (Strings{"0", "zero"}));
    EXPECT_EQ(engine.findTable("t")->tupleCount(), 1);
  }
}

TEST(Parserv4Test, CreatedTableTakesRowsThroughTheShell) {
  DBEngine engine;
  EXPECT_EQ(printedBy([&] {
              parse("CREATE TABLE t ( a INTEGER , b VARCHAR(3) ) ;", engine);
              parse("INSERT INTO t VALUES FROM ( 1 , \"x\" ) ;", engine);
            }),
            "TokenList: CREATE  TABLE  t  (  a  INTEGER  ,  b  VARCHAR(3)  )  ;  \n"
            "\nPassing the following arguments to dbEngine: \nCommand: CREATE\n"
            "arguments: \nTokenList: \n;\n"
            "TokenList: INSERT  INTO  t  VALUES  FROM  (  1  ,  \"x\"  )  ;  \n"
            "\nPassing the following arguments to dbEngine: \nCommand: INSERT\n"
            "arguments: \nTokenList: \n;\n");
  EXPECT_EQ(engine.findTable("t")->getTuple(0), (Strings{"1", "x"}));
}

}  // namespace
