// Lines run through a Session or a LineParser, end to end: what they print,
// what the command log saves, and what the tables hold afterwards, for the
// statements that cannot finish.
#include "shell/Session.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "language/Dispatcher.h"
#include "tests/support/Files.h"
#include "tests/support/Output.h"

namespace {

// Every cell of every table, in catalogue order.
std::vector<std::vector<std::string>> cellsOf(const DBEngine& engine) {
  std::vector<std::vector<std::string>> cells;
  for (const Relation& table : engine.getRelations()) {
    for (const Attribute& column : table.columns()) {
      cells.push_back(column.getValues());
    }
  }
  return cells;
}

// Two tables named "Twin" of a key and a value; the second one's values
// hold at most 64 bytes of text, so that a long value fills its column after
// the first table took the row.
void createTwins(DBEngine& engine) {
  engine.createTable("Twin", {Attribute("k", "INTEGER", true), Attribute("v", "VARCHAR", false)});
  Attribute small("v", "VARCHAR", false);
  small.limitText(64);
  engine.createTable("Twin", {Attribute("k", "INTEGER", true), small});
}

const std::string kFits = "INSERT INTO Twin VALUES FROM ( 1 , \"short\" ) ;";
const std::string kTooLong =
    "INSERT INTO Twin VALUES FROM ( 2 , \"" + std::string(80, 'x') + "\" ) ;";
// What kTooLong prints before it fails: its tokens, and INSERT's banner.
const std::string kTooLongStart = "TokenList: INSERT  INTO  Twin  VALUES  FROM  (  2  ,  \"" +
                                  std::string(80, 'x') +
                                  "\"  )  ;  \n\nPassing the following arguments to dbEngine: "
                                  "\nCommand: INSERT\n";

// A value that would take a column past its text limit: the line says so on
// a line of its own, is not logged, and leaves both tables of the name as
// they were; the lines around it run, piped and at a terminal alike.
TEST(SessionTest, AFullColumnRefusesTheLineWhole) {
  for (const bool atTerminal : {false, true}) {
    SCOPED_TRACE(atTerminal);
    ScratchDirectory scratch;
    DBEngine engine;
    Session session(engine, atTerminal, nullptr);
    createTwins(engine);
    CapturedStdout output;
    EXPECT_EQ(session.run(kFits), LineOutcome::kRan);
    const auto before = cellsOf(engine);
    output.take();
    EXPECT_EQ(session.run(kTooLong), LineOutcome::kColumnFull);
    EXPECT_EQ(output.take(), kTooLongStart + kColumnFullMessage + "\n");
    EXPECT_EQ(cellsOf(engine), before);
    EXPECT_EQ(session.run("SAVE log ;"), LineOutcome::kRan);
    EXPECT_EQ(fileText("log.txt"), kFits + "\nSAVE log ;\n");
    // The tables still take rows, and the column the rest of its room.
    EXPECT_EQ(session.run(kFits), LineOutcome::kRan);
    using Cells = std::vector<std::string>;
    EXPECT_EQ(cellsOf(engine),
              (std::vector<Cells>{{"1", "1"}, {"short", "short"}, {"1", "1"}, {"short", "short"}}));
  }
}

// An exit handler that throws, as a harness ending the run does, ends the
// run and not the statement: its line stays in the log.
TEST(SessionTest, AnExitHandlerThatThrowsLeavesTheLineLogged) {
  ScratchDirectory scratch;
  DBEngine engine;
  engine.setExitHandler([](int status) { throw std::runtime_error(std::to_string(status)); });
  engine.createTable("T", {Attribute("a", "INTEGER", false)});
  LineParser parser;
  SilencedStdout silenced;
  EXPECT_THROW(parser.parse("SHOW Nowhere ;", engine), std::runtime_error);
  EXPECT_THROW(parser.parse("INSERT INTO T VALUES FROM ( \"text\" ) ;", engine),
               std::runtime_error);
  parser.parse("SAVE log ;", engine);
  EXPECT_EQ(fileText("log.txt"),
            "SHOW Nowhere ;\nINSERT INTO T VALUES FROM ( \"text\" ) ;\nSAVE log ;\n");
}

// At a terminal, an error that would end a piped run drops its line: the
// log saves only the lines that ran.
TEST(SessionTest, ADroppedStatementLeavesTheLog) {
  ScratchDirectory scratch;
  DBEngine engine;
  Session session(engine, /*atTerminal=*/true, nullptr);
  createTwins(engine);
  SilencedStdout silenced;
  EXPECT_EQ(session.run("SHOW Nowhere ;"), LineOutcome::kDropped);
  EXPECT_EQ(session.run("INSERT INTO Twin VALUES FROM ( \"one\" , \"v\" ) ;"),
            LineOutcome::kDropped);
  EXPECT_EQ(session.run(kFits), LineOutcome::kRan);
  EXPECT_EQ(session.run("SAVE log ;"), LineOutcome::kRan);
  EXPECT_EQ(fileText("log.txt"), kFits + "\nSAVE log ;\n");
}

}  // namespace
