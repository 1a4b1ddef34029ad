#include "shell/Completion.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "storage/Attribute.h"
#include "tests/support/Output.h"

namespace {

using Words = std::vector<std::string>;

// Words listed for a screen `width` columns wide, and the listing.
struct ListCase {
  const char* name;
  Words words;
  int width;
  const char* listing;
};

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
  CapturedStdout captured;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line \"") + c.line + "\"");
    const Completions found = completeWord(c.line, engine);
    EXPECT_EQ(found.word, c.word);
    EXPECT_EQ(found.words, c.words);
  }
  // Completion reads the catalogue only: no message, no table added.
  EXPECT_EQ(captured.take(), "");
  EXPECT_EQ(engine.getRelations().size(), 6u);
}

// For every prefix of some statements, odd ones included: the word is what
// follows the last blank, and every candidate starts with it, sorted, once.
TEST(CompletionTest, CandidatesExtendTheWordAtEveryCursor) {
  DBEngine engine;
  fillCatalogue(engine);
  const char* lines[] = {
      "CREATE TABLE Pets ( Name VARCHAR(20) , Age INTEGER ) PRIMARY KEY ( Name ) ;",
      "INSERT INTO Pets VALUES FROM ( \"Rex\" , 3 ) ;",
      "UPDATE Pets SET ( Name = Rex , Age = 4 Name = Tom ) WHERE x ;",
      "DELETE FROM Food ;\tSHOW  MoarFood ;",
      " \t (( ) , = = ( SET UPDATE UPDATE Pets SET ( ( , ,",
  };
  for (const char* line : lines) {
    const std::string text = line;
    for (size_t cursor = 0; cursor <= text.size(); ++cursor) {
      const std::string before = text.substr(0, cursor);
      SCOPED_TRACE(before);
      const Completions found = completeWord(before, engine);
      const size_t blank = before.find_last_of(" \t");
      EXPECT_EQ(found.word, blank == std::string::npos ? before : before.substr(blank + 1));
      for (size_t i = 0; i < found.words.size(); ++i) {
        EXPECT_TRUE(found.words[i].starts_with(found.word)) << found.words[i];
        if (i > 0) {
          EXPECT_LT(found.words[i - 1], found.words[i]);
        }
      }
    }
  }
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
      // Never inside a UTF-8 character: "Caf\xc3" would be half an é or è.
      {{"Caf\xc3\xa9", "Caf\xc3\xa8"}, "Caf"},
      {{"Caf\xc3\xa9", "Caf\xc3\xa9s"}, "Caf\xc3\xa9"},
      {{"\xe2\x82\xac"
        "1",
        "\xe2\x82\xac"
        "2"},
       "\xe2\x82\xac"},
      {{"x\xe2\x82\xac", "x\xe2\x82\xad"}, "x"},
      {{"\xc3\xa9", "\xc3\xa8"}, ""},
      // A word that ends where the others go on is whole, whatever its bytes.
      {{"Caf\xc3", "Caf\xc3\xa9"}, "Caf"},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(commonPrefix(c.words), c.prefix);
  }
}

TEST(CompletionTest, ListsInColumnsThatFitTheWidth) {
  const ListCase cases[] = {
      {"one row when all fit", {"Pets", "Petunias"}, 80, "Pets  Petunias  \n"},
      {"one row to the last column", {"ab", "cd"}, 8, "ab  cd  \n"},
      {"columns read down", {"a", "bb", "c", "d", "e"}, 8, "a   d\nbb  e\nc\n"},
      {"one column when none fit", {"Petunias", "Pets"}, 6, "Petunias\nPets\n"},
      {"UTF-8 names by their characters",
       {"Caf\xc3\xa9", "Caf\xc3\xa8", "Cafes"},
       14,
       "Caf\xc3\xa9   Cafes\nCaf\xc3\xa8\n"},
      {"no width at all", {"a", "b"}, 0, "a\nb\n"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listInColumns(c.words, c.width), c.listing);
  }
}

// Sets LC_CTYPE to UTF-8 for one test and puts back what was there.
class Utf8Locale {
 public:
  Utf8Locale() : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    available_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;
  bool available() const { return available_; }

 private:
  std::string saved_;
  bool available_ = false;
};

// Wide characters take two cells, combining marks none: the columns line up
// on the screen, and a row that fits by cells stays one row.
TEST(CompletionTest, ListsByScreenCells) {
  const Utf8Locale locale;
  if (!locale.available()) {
    GTEST_SKIP() << "no C.UTF-8 locale";
  }
  // 表 (U+8868) is wide; U+0301 is a combining acute accent.
  const ListCase cases[] = {
      {"wide names in columns",
       {"A", "B", "\xe8\xa1\xa8", "\xe8\xa1\xa8\xe8\xa1\xa8",
        "\xe8\xa1\xa8\xe8\xa1\xa8\xe8\xa1\xa8", "\xe8\xa1\xa8\xe8\xa1\xa8\xe8\xa1\xa8\xe8\xa1\xa8"},
       30,
       "A         \xe8\xa1\xa8        \xe8\xa1\xa8\xe8\xa1\xa8\xe8\xa1\xa8\n"
       "B         \xe8\xa1\xa8\xe8\xa1\xa8      "
       "\xe8\xa1\xa8\xe8\xa1\xa8\xe8\xa1\xa8\xe8\xa1\xa8\n"},
      {"wide names too wide for one row",
       {"Pets", "\xe9\xa3\x9f\xe7\x89\xa9", "\xe9\xa3\xb2\xe3\x81\xbf\xe7\x89\xa9"},
       19,
       "Pets    \xe9\xa3\xb2\xe3\x81\xbf\xe7\x89\xa9\n\xe9\xa3\x9f\xe7\x89\xa9\n"},
      {"wide names in one row to the last column",
       {"Pets", "\xe9\xa3\x9f\xe7\x89\xa9", "\xe9\xa3\xb2\xe3\x81\xbf\xe7\x89\xa9"},
       20,
       "Pets  \xe9\xa3\x9f\xe7\x89\xa9  \xe9\xa3\xb2\xe3\x81\xbf\xe7\x89\xa9  \n"},
      {"combining marks take no cell",
       {"e\xcc\x81\xcc\x81\xcc\x81", "ab"},
       7,
       "e\xcc\x81\xcc\x81\xcc\x81  ab  \n"},
      {"a combining mark in a column",
       {"Cafe\xcc\x81", "Cafes", "x"},
       14,
       "Cafe\xcc\x81   x\nCafes\n"},
      {"bytes that start no character take one cell each",
       {"\xe9\xa3", "\xff\xfe\xfd", "ab"},
       9,
       "\xe9\xa3   ab\n\xff\xfe\xfd\n"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listInColumns(c.words, c.width), c.listing);
  }
}

// Many words: every row but the one-row form stays short of the width, and
// reading the columns down gives every word once, in order.
TEST(CompletionTest, ManyWordsFillColumnsWithinTheWidth) {
  Words words;
  for (int i = 0; i < 200; ++i) {
    words.push_back("Table" + std::to_string(i * 37 % 1000));
  }
  for (const int width : {10, 30, 79, 80, 200}) {
    SCOPED_TRACE(width);
    const std::string listing = listInColumns(words, width);
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t end = listing.find('\n'); end != std::string::npos;
         start = end + 1, end = listing.find('\n', start)) {
      rows.push_back(listing.substr(start, end - start));
      EXPECT_LT(static_cast<int>(rows.back().size()), width) << rows.back();
    }
    EXPECT_EQ(start, listing.size());
    // The columns are 10 wide (the widest name, "Table999", and two blanks).
    const size_t across = (rows.front().size() + 9) / 10;
    Words read;
    for (size_t column = 0; column < across; ++column) {
      for (const std::string& row : rows) {
        if (row.size() > column * 10) {
          std::string cell = row.substr(column * 10, 8);
          cell.erase(cell.find_last_not_of(' ') + 1);
          read.push_back(cell);
        }
      }
    }
    EXPECT_EQ(read, words);
  }
}

}  // namespace
