/*
 * Exercises a command shell that splits a line into tokens at whitespace, logs it and passes the
 * words after the command to a handler working on a DBEngine. The handler tests are tables of
 * cases: a case builds a fresh engine, goes through run(), and has its printed text, leftover
 * tokens and exit status compared, together with the tables left in the engine. Leftover tokens
 * matter as much as the output, because they show how far a handler read before it finished or
 * gave up. The last part keeps one whole statement per handler in kStatements and reuses it twice,
 * once cut short to prove that nothing happens and once whole to prove that it works.
 */
#include "language/Parserv4.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Output.h"
#include "tests/support/Tables.h"

namespace {

using Strings = std::vector<std::string>;
using Handler = TokenList (*)(TokenList, DBEngine&);

// Two situations give this text. A list whose last token is not ";" is refused before anything is
// read, so it comes back whole; a list that does end with ";" but runs out in the middle of a
// construct gives it after tokens were consumed, so less comes back.
constexpr const char* kTooSoon = "Syntax error! the statement ends too soon.\n";

// What one handler call printed and returned, or the status it ended the run with.
struct Outcome {
  // Filled on both paths, since whatever was printed before a fatal stop is still captured.
  std::string output;
  // Stays empty when the handler ended the run, because the assignment from its return value is
  // then not reached. An empty list therefore says something only when status is empty too.
  Strings rest;
  // Empty means the handler returned normally. A present 0, as EXIT gives, is different from no
  // status at all.
  std::optional<int> status;
};

// Calls a handler so that a fatal stop can be examined in the same process: the exit handler
// throws the status as an int, which unwinds out of the handler and is caught here. The throwing
// exit handler stays installed on the caller's engine afterwards.
Outcome run(Handler handler, const Strings& tokens, DBEngine& engine) {
  engine.setExitHandler([](int status) { throw status; });
  Outcome outcome;
  CapturedStdout captured;
  try {
    // The handler works on a TokenList built from the strings, so the case's own tokens stay as
    // they were and can be compared with what is left.
    outcome.rest = handler(TokenList(tokens), engine).toVector();
  } catch (int status) {
    outcome.status = status;
  }
  // Taken after the catch so that the text is collected whether the handler returned or threw.
  outcome.output = captured.take();
  return outcome;
}

// Each column as "name type length", with " key" for a key column, joined by "; ".
std::string describeColumns(const Relation& table) {
  // The emptiness test is enough to detect the first column, even one with an empty name: a column
  // adds at least two blanks and a number, as in "  0", so the text is no longer empty once one
  // column is in it.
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
  // Cells are given column by column, so "0" and "zero" together form row 0. The tests depend on
  // these exact types: n takes unquoted values, s takes quoted ones, and the length 10 shows up as
  // VARCHAR(10) in the listings of expected values.
  engine.createTable("t", {withCells(Attribute("n", "INTEGER", true), {"0"}),
                           withCells(Attribute("s", "VARCHAR", false, 10), {"zero"})});
}

// Makes a new directory the working directory for its lifetime, for the
// files SAVE writes, and removes it afterwards.
class ScratchDirectory {
 public:
  // The old directory is recorded in the initializer, before the body changes it; the destructor
  // has no other way back.
  ScratchDirectory() : saved_(std::filesystem::current_path()) {
    std::string path = (std::filesystem::temp_directory_path() / "parserv4-XXXXXX").string();
    // mkdtemp overwrites the six trailing X characters in place, so it needs a writable buffer,
    // and path holds the real name only after the call succeeds.
    if (mkdtemp(path.data()) == nullptr) {
      ADD_FAILURE() << "no scratch directory";
      // Leaves path_ empty and the working directory unchanged. The object still counts as
      // constructed, so its destructor runs and has to cope with the empty path.
      return;
    }
    path_ = path;
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    // Going back comes first, so that the directory about to be deleted is no longer the working
    // directory.
    std::filesystem::current_path(saved_);
    // Empty only when the constructor could not make a directory, in which case there is nothing
    // to remove.
    if (!path_.empty()) {
      std::filesystem::remove_all(path_);
    }
  }
  // A copy would restore the working directory and delete the same tree a second time, possibly
  // while the other object is still in use.
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The names of the files in the directory, sorted.
  Strings files() const {
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so without sorting the comparisons made from
    // this list could differ from run to run.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path saved_;
  std::filesystem::path path_;
};

// Reads the file byte for byte; binary mode keeps a "\r" before a line end intact on every
// platform. A file that cannot be opened gives an empty string rather than an error. A relative
// name is looked up in the working directory, so the ScratchDirectory must still be alive.
std::string readFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Only whitespace separates tokens; semicolons, parentheses and quotes do not, which is why
// "Food;(\"a b\")" breaks inside the quotes into two tokens. In the echo each token is followed by
// two blanks, and a line without tokens still prints the heading.
TEST(Parserv4Test, TokenizeSplitsAtWhitespaceAndEchoes) {
  struct Case {
    std::string line;
    Strings tokens;
    std::string echo;
  };
  // The last case holds a zero byte, so its strings are built with explicit lengths; the
  // constructor without a length would stop at that byte. The echo's 21 bytes are 11 for the
  // heading, 3 and 2 for the tokens, 2 blanks after each, and the line end.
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

TEST(Parserv4Test, TokenizeEchoesLinesOfOneByteTokensAtEveryLength) {
  // One-byte tokens one blank apart give the longest echo a line of its
  // length can have: three bytes per two of the line. The lengths run across
  // the one where the echo stops fitting the tokenizer's one-write array and
  // well past the one where it would outgrow the array if the tokenizer
  // took too small a bound for it.
  for (size_t length = 1; length <= 1100; ++length) {
    std::string line;
    std::string echo = "TokenList: ";
    size_t count = 0;
    while (line.size() < length) {
      // Even positions get a letter and odd ones a blank, so length 5 gives "a a a" and length 4
      // gives "a a " with a trailing blank.
      line += line.size() % 2 == 0 ? 'a' : ' ';
    }
    // Steps over the letters only. For length 5 it runs three times, giving an echo of 11 + 9 + 1
    // = 21 bytes; for length 1100 there are 550 tokens and 1662 bytes.
    for (size_t i = 0; i < line.size(); i += 2) {
      echo += "a  ";
      ++count;
    }
    echo += '\n';
    SCOPED_TRACE(length);
    CapturedStdout captured;
    const TokenList tokens = tokenize(line);
    // ASSERT stops at the first length that goes wrong; with EXPECT one mistake could be reported
    // for hundreds of lengths.
    ASSERT_EQ(captured.take(), echo);
    ASSERT_EQ(tokens.toVector(), Strings(count, "a"));
  }
}

// A copy starts at the source's current front, not at the tokens already popped, and popping one
// list leaves the other alone. Indexes count from the current front as well: after one pop of a,
// b, c, index 1 is "c".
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

// Unlike the tokenizer's echo, the heading here ends its own line and the tokens follow without
// trailing blanks. An empty list still prints the heading.
TEST(Parserv4Test, DisplayTokenListPutsOneTokenPerLine) {
  EXPECT_EQ(printedBy([&] {
              displayTokenList(TokenList{")", ";"});
              displayTokenList(TokenList{});
            }),
            "TokenList: \n)\n;\nTokenList: \n");
}

// An unset text reads back as "~", which keeps it apart from a text set to "". It is an ordinary
// value otherwise: setting a name to "~" gives the same reading as leaving it unset.
TEST(Parserv4Test, ParseRecordsStartUnsetAndEachSetterChangesOnlyItsField) {
  // Each record's fields read back as "name|type|key|size" (PAttribute) or
  // its one text, after the steps of a row applied to a new record.
  const auto attribute = [](const PAttribute& a) {
    return a.getPAttribute() + "|" + a.getPAttributeType() + "|" +
           (a.getPAttributeKey() ? "key" : "-") + "|" + std::to_string(a.getPAttributeSize());
  };
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each works only on
    // the record it is given.
    void (*steps)(PAttribute&);
    std::string fields;
  };
  const Case cases[] = {
      {"new", [](PAttribute&) {}, "~|~|-|0"},
      {"name", [](PAttribute& a) { a.setPAttributeName("n"); }, "n|~|-|0"},
      {"type", [](PAttribute& a) { a.setPAttributeType("VARCHAR"); }, "~|VARCHAR|-|0"},
      {"empty texts stay empty",
       [](PAttribute& a) {
         a.setPAttributeName("");
         a.setPAttributeType("");
       },
       "||-|0"},
      {"key", [](PAttribute& a) { a.setPAttributeKey(); }, "~|~|key|0"},
      {"key twice",
       [](PAttribute& a) {
         a.setPAttributeKey();
         a.setPAttributeKey();
       },
       "~|~|key|0"},
      {"size", [](PAttribute& a) { a.setPAttributeSize(-3); }, "~|~|-|-3"},
      {"all, then the name again",
       [](PAttribute& a) {
         a.setPAttributeName("a");
         a.setPAttributeType("CHAR");
         a.setPAttributeKey();
         a.setPAttributeSize(8);
         a.setPAttributeName("~");
       },
       "~|CHAR|key|8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PAttribute record;
    c.steps(record);
    EXPECT_EQ(attribute(record), c.fields);
    // A copy is a value of its own: changing it leaves the record alone.
    PAttribute copy = record;
    copy.setPAttributeName("copy");
    copy.setPAttributeSize(99);
    EXPECT_EQ(attribute(record), c.fields);
  }
  PRelation relation;
  EXPECT_EQ(relation.getName(), "~");
  relation.setPRelation("t");
  EXPECT_EQ(relation.getName(), "t");
  EXPECT_EQ(PRelation("").getName(), "");
  POperand operand;
  EXPECT_EQ(operand.getPOperand(), "~");
  operand.setPOperand("x");
  EXPECT_EQ(operand.getPOperand(), "x");
  POp op;
  EXPECT_EQ(op.getPOp(), "~");
  op.setPOp("=");
  EXPECT_EQ(op.getPOp(), "=");
}

TEST(Parserv4Test, ParseLogsEveryLineBeforeDispatching) {
  // Declared before the engine, so the directory outlives it and log.txt is written in there
  // instead of in the directory the tests were started from.
  const ScratchDirectory scratch;
  DBEngine engine;
  const Strings lines = {"", "SHOW Food", "nothing here ;", " \t CREATE  TABLE x ( ) ;\r",
                         "SAVE log ;"};
  // The five lines take different paths: an empty line prints only its echo, a line without ";"
  // gets the error, an unknown word is passed over silently, and CREATE and SAVE are dispatched.
  // After CREATE the unread tokens are listed, here just ";", while SAVE prints no such list.
  EXPECT_EQ(printedBy([&] {
              for (const std::string& line : lines) {
                parse(line, engine);
              }
            }),
            "TokenList: \n"
            "TokenList: SHOW  Food  \nERROR! missing semicolon \n"
            "TokenList: nothing  here  ;  \n"
            "TokenList: CREATE  TABLE  x  (  )  ;  \n"
            "\nPassing the following arguments to dbEngine: \nCommand: CREATE\n"
            "arguments: \nTokenList: \n;\n"
            "TokenList: SAVE  log  ;  \n"
            "\nPassing the following arguments to dbEngine: \nCommand: SAVE\n");
  // Every line as it came, whitespace included, and SAVE's own line too:
  // each was logged before it ran.
  std::string expected;
  for (const std::string& line : lines) {
    expected += line + "\n";
  }
  EXPECT_EQ(readFile("log.txt"), expected);
}

// No exit handler is set here, so the process really ends. EXPECT_EXIT runs the block in a child
// process, which keeps the test program itself alive to inspect the status.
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
    // Reached only if parse comes back normally. Without it the test would pass the status check
    // by skipping it, since the catch block would not run.
    ADD_FAILURE() << "EXIT returned";
  } catch (int status) {
    EXPECT_EQ(status, 0);
  }
  EXPECT_EQ(
      captured.take(),
      "TokenList: EXIT  ;  \n\nPassing the following arguments to dbEngine: \nCommand: EXIT\n");
}

// The declarations decide the columns, the optional key list then marks columns by name. Commas
// may be left out in the column list, and the table is created with no rows even if the key list
// names nothing that exists.
TEST(Parserv4Test, CreateBuildsTheDeclaredColumnsAndKeys) {
  struct Case {
    const char* name;
    Strings tokens;
    std::string columns;
    Strings rest;
  };
  // The leftovers show where reading stops. The ")" of the column list is consumed, so a plain
  // statement leaves ";", but the ")" of a key list is not, so those leave ")" and ";". PRIMARY is
  // consumed only together with KEY; without it, the word itself is still there.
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
    // Fatal for the test, because the next lines go through the pointer.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(describeColumns(*table), c.columns);
    EXPECT_EQ(table->tupleCount(), 0);
  }
}

// The type is the text before the first "(", and the length is read from right behind it: one
// optional sign, then decimal digits up to the first other character. So "VARCHAR(5abc)" gives 5,
// "A(1)(2)" gives 1 and "VARCHAR(010)" gives 10, not an octal 8. A blank, a second sign, a missing
// digit or a value outside int means no length.
TEST(Parserv4Test, CreateReadsTheDeclaredLength) {
  struct Case {
    std::string typeToken;
    std::string type;
    std::optional<int> length;  // none: the length cannot be read
  };
  // A type without "(" is refused too, as "VARCHAR", "integer" and "INTEGER," show. The bare word
  // INTEGER, used in the other tests, is accepted with length 0. The smallest int is written as
  // -2147483647 - 1 because 2147483648 does not fit an int literal.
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
    // The type is passed as one ready token, so "VARCHAR( 5)" reaches the handler in one piece;
    // going through the tokenizer would split it at the blank.
    const Outcome outcome = run(createCMD, {"TABLE", "t", "(", "a", c.typeToken, ")", ";"}, engine);
    // Tests whether a length is present, not whether it is nonzero, so "VARCHAR(-0)" with its
    // length 0 still belongs to the accepted cases.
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
      // The type token was already consumed when the error is found, and the table is not created
      // although its name and first column name had been read.
      EXPECT_EQ(outcome.rest, (Strings{")", ";"}));
      EXPECT_TRUE(engine.getRelations().empty());
    }
  }
}

// Errors return normally with the unread tokens, and the table becomes visible in the engine only
// if the whole declaration could be read. Some missing words are noticed late, because a token is
// taken for whatever is due at that point.
TEST(Parserv4Test, CreateWithAnErrorCreatesNothing) {
  struct Case {
    const char* name;
    Strings tokens;
    std::string output;
    Strings rest;
  };
  // With a comma before the closing ")", the ")" is taken as a key name, so the list runs on past
  // ";" and ends too soon. In the same way "b" followed by ")" makes ")" the type, which the
  // length message then quotes. After TABLE alone, ";" is used up as the table name.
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

// A value opening with a quote is a string, and what gets stored is the text between its first and
// its last quote: "\"a\"b\"c" becomes a"b and a glued comma behind the quote disappears. With only
// one quote the rest of the token is kept. Other values are stored as written, so "1.5," keeps its
// comma, while a comma standing alone is skipped.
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
    // The new row goes after the fixture's row, so it has index 1 and row 0 must be unchanged.
    EXPECT_EQ(table.getTuple(1), c.row);
    EXPECT_EQ(table.getTuple(0), (Strings{"0", "zero"}));
  }
}

// These errors hand control back to the caller, in contrast to the fatal ones tested next. Too few
// values belong here, while too many or wrongly typed values end the run.
TEST(Parserv4Test, InsertErrorsThatReturnInsertNothing) {
  struct Case {
    const char* name;
    Strings tokens;
    std::string output;
    Strings rest;
  };
  // The listing names the declared types in column order. VARCHAR is shown with its length and
  // INTEGER without one.
  const char* const kTooFew =
      "Too few values trying to be inserted. Insert 2 values.\n"
      "The values should be: INTEGER\nVARCHAR(10)\n";
  // VALUES and FROM are checked as a pair before either is consumed, so a missing FROM leaves
  // VALUES in the list. A token that is neither "(" nor RELATION brings two messages for a single
  // mistake. When values are too few, the ")" is consumed and only what follows it is returned.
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

// A value that does not suit its column, or a token other than ")" after the last value, prints
// the expected types and ends the run with status 1. The table still has just its first row
// afterwards, so values accepted before the mistake are not stored as a partial row.
TEST(Parserv4Test, InsertFatalStopsListTheTypesAndEndTheRun) {
  struct Case {
    const char* name;
    Strings values;  // the tokens after "VALUES" "FROM" "("
    std::string output;
  };
  const char* const kListing = "The values should be: INTEGER\nVARCHAR(10)\n";
  // The casts to std::string are needed because two C strings cannot be joined with +. In the last
  // case ";" stands where ")" is due and is counted as one value too many. That message has no
  // line end, so the listing follows directly on its line.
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
    // Comparing the optional with 1 also fails when no status was thrown at all.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(engine.findTable("t")->tupleCount(), 1);
  }
}

TEST(Parserv4Test, InsertIntoAnUnknownTableEndsTheRunBeforeReadingOn) {
  DBEngine engine;
  createNumbersTable(engine);
  // "FOO" stands where VALUES is due and would be a syntax error if it were looked at. Only the
  // message about the name is printed, so the table is looked up before the rest is read.
  const Outcome outcome = run(insertCMD, {"INTO", "x", "FOO", ";"}, engine);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "No Relation with this name.\n");
}

// Repeats one fatal case without the throwing exit handler, to show that the process itself ends
// with status 1 and does not merely report it.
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

// Table names need not be unique. The row goes to both tables named "d", before and after "other",
// and the unquoted 7 ends up even in the second one's VARCHAR column, although the same value
// would be a fatal mismatch if that column belonged to the first table of the name.
TEST(Parserv4Test, InsertOffersTheRowToEveryTableOfTheName) {
  DBEngine engine;
  engine.createTable("d", {Attribute("a", "INTEGER", false)});
  engine.createTable("other", {Attribute("a", "INTEGER", false)});
  engine.createTable("d", {Attribute("b", "VARCHAR", false, 3)});
  const Outcome outcome =
      run(insertCMD, {"INTO", "d", "VALUES", "FROM", "(", "7", ")", ";"}, engine);
  EXPECT_EQ(outcome.output, "");
  // Checked by position in creation order, because a lookup by name cannot tell the two tables
  // called "d" apart.
  const std::vector<Relation> tables = engine.getRelations();
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].getTuple(0), Strings{"7"});
  EXPECT_EQ(tables[1].tupleCount(), 0);
  EXPECT_EQ(tables[2].getTuple(0), Strings{"7"});
}

// Both handlers only walk over the syntax and report errors; the stored row must be the same
// afterwards even for a well-formed statement. UPDATE stops in front of ")", and DELETE consumes
// nothing but FROM, so it does not notice a missing table name.
TEST(Parserv4Test, UpdateAndDeleteParseAndChangeNothing) {
  struct Case {
    const char* name;
    Handler handler;
    Strings tokens;
    std::string output;
    Strings rest;
  };
  // An assignment without "=" is resumed at the next token, so one mistake can be reported twice:
  // in "a 1 )" first "a" and then "1" is taken as a name that lacks its "=". If the list ends
  // meanwhile, the too-soon message follows the syntax error.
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
      {"DELETE", deleteCMD, {"FROM", "t", ";"}, "", {"t", ";"}},
      {"DELETE leaves WHERE unread",
       deleteCMD,
       {"FROM", "t", "WHERE", "x", ";"},
       "",
       {"t", "WHERE", "x", ";"}},
      {"DELETE without FROM", deleteCMD, {"t", ";"}, "Syntax error!\n", {"t", ";"}},
      {"DELETE FROM ;", deleteCMD, {"FROM", ";"}, "", {";"}},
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

// The two statements share an engine, so INSERT depends on the table that CREATE left there.
// Parentheses and commas stand apart by blanks because the tokenizer would not separate them,
// whereas VARCHAR(3) has to stay one token.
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

// The catalogue of createNumbersTable, and the files of the scratch
// directory: the state that a statement which did not run leaves alone.
std::string state(const DBEngine& engine, const ScratchDirectory& scratch) {
  // One line per table and then one per file, for example "t: n INTEGER 0 key; s VARCHAR 10; rows
  // 0 zero". Comparing one string catches a changed column, cell, table or file at once.
  std::string text;
  for (const Relation& table : engine.getRelations()) {
    text += table.getTableName() + ": " + describeColumns(table) + "; rows";
    for (int i = 0; i < table.tupleCount(); ++i) {
      for (const std::string& cell : table.getTuple(i)) {
        // Cells follow one another with no mark between rows, so two rows read "0 zero 1 x". An
        // empty cell shows up as a doubled blank.
        text += " " + cell;
      }
    }
    text += "\n";
  }
  for (const std::string& file : scratch.files()) {
    text += "file " + file + "\n";
  }
  return text;
}

// Every handler's whole statement, run on createNumbersTable's catalogue in a
// scratch directory, with what it does; the cut lists below are made from it.
struct Statement {
  const char* name;
  Handler handler;
  // Without the command word itself, which the shell strips before it calls a handler.
  Strings tokens;
  std::string output;
  Strings rest;  // not checked when the run ends
  std::optional<int> status;
  std::string state;  // what state() gives afterwards
};

// Runs the statement on createNumbersTable's catalogue in a scratch
// directory and checks what it prints, returns, ends the run with and leaves.
void expectStatement(const Statement& statement) {
  SCOPED_TRACE(statement.name);
  // Made for each statement separately, so that a file written by SAVE does not appear in the
  // state of the next one.
  const ScratchDirectory scratch;
  DBEngine engine;
  createNumbersTable(engine);
  const Outcome outcome = run(statement.handler, statement.tokens, engine);
  EXPECT_EQ(outcome.output, statement.output);
  EXPECT_EQ(outcome.status, statement.status);
  // After a fatal stop run() has no returned tokens to offer, so only the status, the output and
  // the state are compared.
  if (!statement.status) {
    EXPECT_EQ(outcome.rest, statement.rest);
  }
  EXPECT_EQ(state(engine, scratch), statement.state);
}

// What state() gives for createNumbersTable's catalogue.
constexpr const char* kNumbersState = "t: n INTEGER 0 key; s VARCHAR 10; rows 0 zero\n";

// The cut lists rely on each token list having its only ";" at the very end. A new handler should
// get an entry here, since both tests over this array then cover it. SHOW, OPEN and CLOSE return
// their tokens unread, while SAVE consumes the name and adds ".txt" to it.
const Statement kStatements[] = {
    {"CREATE",
     createCMD,
     {"TABLE", "u", "(", "a", "INTEGER", ")", "PRIMARY", "KEY", "(", "a", ")", ";"},
     "",
     {")", ";"},
     {},
     std::string(kNumbersState) + "u: a INTEGER 0 key; rows\n"},
    {"INSERT",
     insertCMD,
     {"INTO", "t", "VALUES", "FROM", "(", "1", ",", "\"x\"", ")", ";"},
     "",
     {";"},
     {},
     "t: n INTEGER 0 key; s VARCHAR 10; rows 0 zero 1 x\n"},
    {"UPDATE",
     updateCMD,
     {"t", "SET", "(", "n", "=", "1", ")", ";"},
     "",
     {")", ";"},
     {},
     kNumbersState},
    {"DELETE", deleteCMD, {"FROM", "t", ";"}, "", {"t", ";"}, {}, kNumbersState},
    {"SHOW",
     showCMD,
     {"t", ";"},
     "--------------------------\nt\n-------------\nn\nINTEGER\n\n0\n-------------\n"
     "-------------\ns\nVARCHAR(10)\n\nzero\n-------------\n--------------------------\n",
     {"t", ";"},
     {},
     kNumbersState},
    {"EXIT", exitCMD, {";"}, "", {}, 0, kNumbersState},
    {"OPEN", openCMD, {"t", ";"}, "", {"t", ";"}, {}, kNumbersState},
    {"SAVE", saveCMD, {"log", ";"}, "", {";"}, {}, std::string(kNumbersState) + "file log.txt\n"},
    {"CLOSE", closeCMD, {"t", ";"}, "", {"t", ";"}, {}, kNumbersState},
};

TEST(Parserv4Test, EveryHandlerStopsOnAListThatEndsTooSoon) {
  // Every prefix of each statement, the empty one included, and the whole
  // statement with a token after its ";" or without the ";": none ends with
  // ";", so each prints the message, reads nothing and changes nothing.
  const ScratchDirectory scratch;
  for (const Statement& statement : kStatements) {
    std::vector<Strings> cut;
    // Stops short of the full size, so the whole statement is not among the prefixes. DELETE's
    // three tokens give lists of length 0, 1 and 2, and with the two variants below five lists in
    // all.
    for (size_t length = 0; length < statement.tokens.size(); ++length) {
      cut.emplace_back(statement.tokens.begin(),
                       statement.tokens.begin() + static_cast<std::ptrdiff_t>(length));
    }
    cut.push_back(statement.tokens);
    cut.back().emplace_back("x");
    cut.push_back(statement.tokens);
    // Replaces the final ";" by an empty token, so the list has its full length but a last token
    // that must not pass for a terminator.
    cut.back().back() = "";
    for (const Strings& tokens : cut) {
      SCOPED_TRACE(std::string(statement.name) + " on " + testing::PrintToString(tokens));
      DBEngine engine;
      createNumbersTable(engine);
      // Taken before the call so that the comparison covers the tables and the directory together,
      // whatever they hold at that point.
      const std::string before = state(engine, scratch);
      const Outcome outcome = run(statement.handler, tokens, engine);
      // Holds for EXIT as well: without a closing ";" it returns instead of ending the run.
      EXPECT_FALSE(outcome.status.has_value());
      EXPECT_EQ(outcome.output, kTooSoon);
      // The complete list has to come back, which shows that the check on the last token precedes
      // any reading.
      EXPECT_EQ(outcome.rest, tokens);
      EXPECT_EQ(state(engine, scratch), before);
    }
  }
}

TEST(Parserv4Test, EveryHandlerTakesEmptyTokensAsTokens) {
  // Lists ending with ";" that hold empty tokens, which the tokenizer never
  // makes: an empty token is an ordinary one that matches no word, and an
  // empty value of an INTEGER column is stored as it is.
  const std::string kListing = "The values should be: INTEGER\nVARCHAR(10)\n";
  const std::string kTable = kNumbersState;
  // An empty value lacks the opening quote and so counts as an integer: the INTEGER column takes
  // it, giving the doubled blank in "zero  x", but the VARCHAR column makes it a fatal mismatch.
  // CREATE and SAVE accept an empty name, while INSERT and SHOW look it up and end the run because
  // no table bears it.
  const Statement cases[] = {
      {"CREATE, empty table name",
       createCMD,
       {"TABLE", "", "(", "a", "INTEGER", ")", ";"},
       "",
       {";"},
       {},
       kTable + ": a INTEGER 0; rows\n"},
      {"CREATE, empty type",
       createCMD,
       {"TABLE", "u", "(", "a", "", ")", ";"},
       "Syntax error! no length can be read from the type \"\".\n",
       {")", ";"},
       {},
       kTable},
      {"CREATE, empty column name",
       createCMD,
       {"TABLE", "u", "(", "", "INTEGER", ")", ";"},
       "",
       {";"},
       {},
       kTable + "u:  INTEGER 0; rows\n"},
      {"CREATE, empty word for TABLE",
       createCMD,
       {"", "u", "(", ")", ";"},
       "Syntax error! 1\n",
       {"", "u", "(", ")", ";"},
       {},
       kTable},
      {"INSERT, empty INTEGER value",
       insertCMD,
       {"INTO", "t", "VALUES", "FROM", "(", "", ",", "\"x\"", ")", ";"},
       "",
       {";"},
       {},
       "t: n INTEGER 0 key; s VARCHAR 10; rows 0 zero  x\n"},
      {"INSERT, empty string value",
       insertCMD,
       {"INTO", "t", "VALUES", "FROM", "(", "1", "", ")", ";"},
       "Incorrect type matching. Tried to insert integer.\n" + kListing,
       {},
       1,
       kTable},
      {"INSERT, empty table name",
       insertCMD,
       {"INTO", "", "VALUES", "FROM", "(", "1", "\"x\"", ")", ";"},
       "No Relation with this name.\n",
       {},
       1,
       kTable},
      {"INSERT, empty word for INTO",
       insertCMD,
       {"", "t", ";"},
       "Syntax error! 1\n",
       {"", "t", ";"},
       {},
       kTable},
      {"UPDATE, empty names and values",
       updateCMD,
       {"", "SET", "(", "", "=", "", "", ")", ";"},
       "Syntax error! 2\n",
       {")", ";"},
       {},
       kTable},
      {"DELETE, empty name", deleteCMD, {"FROM", "", ";"}, "", {"", ";"}, {}, kTable},
      {"DELETE, empty word for FROM",
       deleteCMD,
       {"", "t", ";"},
       "Syntax error!\n",
       {"", "t", ";"},
       {},
       kTable},
      {"SHOW, empty name", showCMD, {"", ";"}, "No Relation with this name.\n", {}, 1, kTable},
      {"EXIT, empty token", exitCMD, {"", ";"}, "", {}, 0, kTable},
      {"OPEN, empty name", openCMD, {"", ";"}, "", {"", ";"}, {}, kTable},
      {"OPEN, empty tokens", openCMD, {"", "", ";"}, "Syntax error!\n", {"", "", ";"}, {}, kTable},
      {"SAVE, empty name", saveCMD, {"", ";"}, "", {";"}, {}, kTable + "file .txt\n"},
      {"CLOSE, empty name", closeCMD, {"", ";"}, "", {"", ";"}, {}, kTable},
  };
  for (const Statement& c : cases) {
    expectStatement(c);
  }
}

// Supports the cut-list test: since the uncut statements succeed on the same catalogue, a refusal
// there comes from the ending of the list and not from some other mistake in the tokens.
TEST(Parserv4Test, EveryHandlerRunsItsWholeStatement) {
  // The statements the cut lists come from, whole: each does its work.
  for (const Statement& statement : kStatements) {
    expectStatement(statement);
  }
}

}  // namespace
