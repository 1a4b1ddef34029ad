#include "shell/Completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "storage/Attribute.h"

namespace {

using Words = std::vector<std::string>;

// Food and MoarFood as the shell starts with them, two tables of the session,
// a second table named Pets (its columns must not be offered) and a lower-case
// name that upper-case prefixes must not reach.
void fillCatalogue(DBEngine& engine) {
  const std::vector<Attribute> meals = {Attribute("Breakfast", "VARCHAR(20)", true),
                                        Attribute("Lunch", "VARCHAR(20)", false),
                                        Attribute("Dinner", "VARCHAR(20)", false)};
  engine.createTable("Food", meals);
  engine.createTable("MoarFood", meals);
  engine.createTable("Pets",
                     {Attribute("Name", "VARCHAR", false, 20), Attribute("Age", "INTEGER", false)});
  engine.createTable("Petunias", {Attribute("Colour", "VARCHAR", false, 8)});
  engine.createTable("Pets", {Attribute("Shadow", "INTEGER", false)});
  engine.createTable("pets", {Attribute("lower", "INTEGER", false)});
}

struct Case {
  const char* line;
  const char* word;
  Words words;
};

const Words kCommandWords = {"CLOSE", "CREATE", "DELETE", "EXIT",  "INSERT",
                             "OPEN",  "SAVE",   "SHOW",   "UPDATE"};
const Words kTables = {"Food", "MoarFood", "Pets", "Petunias", "pets"};

TEST(CompletionTest, OffersWhatTheStatementTakesNext) {
  DBEngine engine;
  fillCatalogue(engine);
  const Case cases[] = {
      // Command words, first on the line only, case-sensitive.
      {"", "", kCommandWords},
      {"S", "S", {"SAVE", "SHOW"}},
      {"SH", "SH", {"SHOW"}},
      {"  \tSH", "SH", {"SHOW"}},
      {"SHOW", "SHOW", {"SHOW"}},
      {"sh", "sh", {}},
      {"X", "X", {}},
      {"Food ", "", {}},
      // SHOW: one table name from the catalogue.
      {"SHOW ", "", kTables},
      {"SHOW P", "P", {"Pets", "Petunias"}},
      {"SHOW Pets", "Pets", {"Pets"}},
      {"SHOW\tM", "M", {"MoarFood"}},
      {"SHOW p", "p", {"pets"}},
      {"SHOW Pets ", "", {}},
      // CREATE TABLE, then PRIMARY KEY once the columns are closed.
      {"CREATE ", "", {"TABLE"}},
      {"CREATE T", "T", {"TABLE"}},
      {"CREATE TABLE ", "", {}},
      {"CREATE TABLE T ( a VARCHAR(8) ", "", {}},
      {"CREATE TABLE T ( a INTEGER ) ", "", {"PRIMARY"}},
      {"CREATE TABLE T ( a INTEGER ) PR", "PR", {"PRIMARY"}},
      {"CREATE TABLE T ( a INTEGER ) PRIMARY ", "", {"KEY"}},
      {"CREATE TABLE T ( a INTEGER ) PRIMARY KEY ( a ) ", "", {}},
      {"CREATE TABLE T ( ) ", "", {"PRIMARY"}},
      // INSERT INTO name VALUES FROM.
      {"INSERT ", "", {"INTO"}},
      {"INSERT INTO ", "", kTables},
      {"INSERT INTO Pe", "Pe", {"Pets", "Petunias"}},
      {"INSERT INTO Pets ", "", {"VALUES"}},
      {"INSERT INTO Pets V", "V", {"VALUES"}},
      {"INSERT INTO Pets VALUES ", "", {"FROM"}},
      {"INSERT INTO Pets VALUES FROM ", "", {}},
      {"INSERT INTO Pets FROM ", "", {}},
      {"INSERT ONTO ", "", {}},
      // DELETE FROM name.
      {"DELETE ", "", {"FROM"}},
      {"DELETE FROM M", "M", {"MoarFood"}},
      {"DELETE FROM MoarFood ", "", {}},
      {"DELETE INTO ", "", {}},
      // UPDATE name SET ( column = value ... ): the first table of the name.
      {"UPDATE ", "", kTables},
      {"UPDATE Pets ", "", {"SET"}},
      {"UPDATE Pets SET ", "", {}},
      {"UPDATE Pets SET ( ", "", {"Age", "Name"}},
      {"UPDATE Pets SET ( N", "N", {"Name"}},
      {"UPDATE Pets SET ( Name ", "", {}},
      {"UPDATE Pets SET ( Name = ", "", {}},
      {"UPDATE Pets SET ( Name = Rex ", "", {"Age", "Name"}},
      {"UPDATE Pets SET ( Name = Rex , A", "A", {"Age"}},
      {"UPDATE Pets SET ( Name = Rex ) ", "", {}},
      {"UPDATE Food SET ( L", "L", {"Lunch"}},
      {"UPDATE pets SET ( ", "", {"lower"}},
      {"UPDATE Nobody SET ( ", "", {}},
      {"UPDATE Pets FOO ( ", "", {}},
      // Statements that take no name from the catalogue.
      {"SAVE ", "", {}},
      {"OPEN ", "", {}},
      {"EXIT ", "", {}},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line \"") + c.line + "\"");
    const Completions found = completeWord(c.line, engine);
    EXPECT_EQ(found.word, c.word);
    EXPECT_EQ(found.words, c.words);
  }
  // Completion reads the catalogue only: no message, no table added.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(engine.getRelations().size(), 6u);
}

TEST(CompletionTest, TablesOfTheLiveCatalogueAreOffered) {
  DBEngine engine;
  EXPECT_EQ(completeWord("SHOW ", engine).words, Words{});
  engine.createTable("Zebras");
  EXPECT_EQ(completeWord("SHOW ", engine).words, Words{"Zebras"});
  engine.createTable("Yaks", {Attribute("Horns", "INTEGER", false)});
  EXPECT_EQ(completeWord("SHOW ", engine).words, (Words{"Yaks", "Zebras"}));
  EXPECT_EQ(completeWord("UPDATE Yaks SET ( ", engine).words, Words{"Horns"});
}

TEST(CompletionTest, CommonPrefixOfTheCandidates) {
  struct PrefixCase {
    Words words;
    const char* prefix;
  };
  const PrefixCase cases[] = {
      {{}, ""},
      {{"Pets"}, "Pets"},
      {{"Pets", "Petunias"}, "Pet"},
      {{"Petunias", "Pets"}, "Pet"},
      {{"SAVE", "SHOW"}, "S"},
      {{"ab", "abc"}, "ab"},
      {{"abc", "ab"}, "ab"},
      {{"Food", "MoarFood"}, ""},
      {{"a", "a"}, "a"},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(commonPrefix(c.words), c.prefix);
  }
}

}  // namespace
