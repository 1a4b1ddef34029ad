#include "engine/DBEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Output.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR and newline bytes as they are on disk, so contents compare byte for byte. A
// file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Runs each test in a fresh working directory, since save writes relative paths.
class DBEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // The process id and the test's name keep tests that run at the same time in separate
    // processes out of each other's directory.
    dir_ =
        fs::temp_directory_path() / ("dbengine_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same id would bring its files into this
    // test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before deleting it: the next SetUp asks for the current path, which must
    // still exist.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  fs::path previous_;
  fs::path dir_;
};

std::vector<Attribute> twoColumns() {
  return {Attribute("a", "INTEGER", true), Attribute("b", "VARCHAR", false, 4)};
}

TEST_F(DBEngineTest, TablesOfTheSameNameAreAllKept) {
  DBEngine engine;
  engine.createTable("t", twoColumns());
  engine.createTable("t", {Attribute("x", "INTEGER", false)});
  ASSERT_EQ(engine.getRelations().size(), 2u);
  // Of two tables named t the lookup gives the first created, the one with two columns.
  EXPECT_EQ(engine.getTableFromName("t").getSize(), 2);

  // The row is offered to both tables named t. The first takes it; the second has one column,
  // refuses two values and prints the message.
  EXPECT_EQ(printedBy([&] {
              engine.insertValues("t", {"1", "2"});
            }),
            "Failure to insert: the sizes do not match.");
  // Now the roles swap: only the second table has room for exactly one value, so each table ends
  // with one row.
  engine.insertValues("t", {"9"});
  std::vector<Relation> relations = engine.getRelations();
  EXPECT_EQ(relations[0].getTuple(0), (Tuple{"1", "2"}));
  EXPECT_EQ(relations[0].tupleCount(), 1);
  EXPECT_EQ(relations[1].getTuple(0), (Tuple{"9"}));
  EXPECT_EQ(relations[1].tupleCount(), 1);
}

// A statement's rollback drops the rows it appended and no other: a row
// that a table of the name refused (wrong number of values) left nothing to
// drop there, while the other table of the name took it.
TEST_F(DBEngineTest, RollbackDropsOnlyTheRowsTheStatementAppended) {
  DBEngine engine;
  engine.createTable("t", twoColumns());
  engine.createTable("t", {Attribute("x", "INTEGER", false)});
  // The refused rows print messages that this test does not compare, so the captured text is
  // dropped.
  printedBy([&] {
    engine.insertValues("t", {"1", "2"});
    engine.insertValues("t", {"9"});
    // Each table holds one row here. The statement then adds two rows to the first table and one
    // to the second, giving 3 and 2. Undoing one row per insertValues call, three from each table,
    // would also take the rows from before the statement.
    engine.beginStatement();
    engine.insertValues("t", {"3", "4"});
    engine.insertValues("t", {"8"});
    engine.insertValues("t", {"5", "6"});
  });
  std::vector<Relation> relations = engine.getRelations();
  ASSERT_EQ(relations[0].tupleCount(), 3);
  ASSERT_EQ(relations[1].tupleCount(), 2);
  engine.rollbackStatement();
  // The vector holds copies from before the rollback, so it must be fetched again.
  relations = engine.getRelations();
  ASSERT_EQ(relations[0].tupleCount(), 1);
  EXPECT_EQ(relations[0].getTuple(0), (Tuple{"1", "2"}));
  ASSERT_EQ(relations[1].tupleCount(), 1);
  EXPECT_EQ(relations[1].getTuple(0), (Tuple{"9"}));
}

// A row goes into every table of the name or into none, in a statement or
// out of one: the second table named T refuses it (its column is full), and
// the first must not keep it. In a statement the rollback is the one undo.
TEST_F(DBEngineTest, ARowRefusedByOneTableOfTheNameGoesIntoNone) {
  for (const bool inStatement : {false, true}) {
    SCOPED_TRACE(inStatement);
    DBEngine engine;
    engine.createTable("T", {Attribute("a", "VARCHAR", false, 20)});
    Attribute limited("a", "VARCHAR", false, 20);
    limited.limitText(4);
    engine.createTable("T", {limited});
    Attribute wide("x", "VARCHAR", false, 20);
    Attribute narrow("y", "VARCHAR", false, 20);
    narrow.limitText(4);
    engine.createTable("W", {wide, narrow, Attribute("z", "VARCHAR", false, 20)});
    engine.insertValues("T", {"ab"});
    if (inStatement) {
      engine.beginStatement();
    }
    EXPECT_THROW(engine.insertValues("T", {"abcdefgh"}), std::length_error);
    EXPECT_THROW(engine.insertValues("W", {"x", "abcdefgh", "z"}), std::length_error);
    if (inStatement) {
      engine.rollbackStatement();
    }
    const std::vector<Relation> relations = engine.getRelations();
    EXPECT_EQ(relations[0][0].getValues(), (std::vector<std::string>{"ab"}));
    EXPECT_EQ(relations[1][0].getValues(), (std::vector<std::string>{"ab"}));
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(relations[2][k].getSize(), 0) << k;
    }
    // The tables take rows as before.
    engine.insertValues("T", {"cd"});
    engine.insertValues("W", {"1", "2", "3"});
    EXPECT_EQ(engine.getRelations()[0][0].getValues(), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(engine.getTableFromName("W").getTuple(0), (Tuple{"1", "2", "3"}));
  }
}

// The lookup of the last table name found compares every byte: an INSERT
// into one table never lands in another whose name differs in one byte.
TEST_F(DBEngineTest, TheLastNameFoundIsComparedWhole) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"aXc", "aYc"},
      {"abcdefghXXklmnopqr", "abcdefghYYklmnopqr"},
      {"abcdefghXbklmnopqr", "abcdefghYbklmnopqr"},
      {"abcdefghaXklmnopqr", "abcdefghaYklmnopqr"},
      {"T1234567", "T1234568"},
  };
  for (const auto& [first, second] : names) {
    SCOPED_TRACE(first);
    DBEngine engine;
    engine.createTable(first, {Attribute("a", "VARCHAR", false, 20)});
    engine.createTable(second, {Attribute("a", "VARCHAR", false, 20)});
    const std::vector<int> one(engine.tablePositions(first).begin(),
                               engine.tablePositions(first).end());
    const std::vector<int> other(engine.tablePositions(second).begin(),
                                 engine.tablePositions(second).end());
    EXPECT_EQ(one, std::vector<int>{0});
    EXPECT_EQ(other, std::vector<int>{1});
  }
}

// A table a statement added and its rollback removed leaves no trace in
// the name index: its name is unknown again.
TEST_F(DBEngineTest, ARolledBackTableLeavesNoName) {
  DBEngine engine;
  engine.createTable("kept", twoColumns());
  engine.beginStatement();
  engine.createTable("gone", twoColumns());
  engine.rollbackStatement();
  EXPECT_EQ(engine.findTable("gone"), nullptr);
  EXPECT_EQ(engine.getTableNames(), std::vector<std::string>{"kept"});
  engine.insertValues("gone", {"1", "2"});
  EXPECT_EQ(engine.getRelations().size(), 1U);
}

// The lookup of the last name found is not trusted once a stored table
// was replaced through its handle: the name it had is unknown then.
TEST_F(DBEngineTest, TheLastNameFoundFollowsARename) {
  DBEngine engine;
  engine.setExitHandler([](int status) { throw status; });
  engine.createTable("A", twoColumns());
  EXPECT_EQ(engine.tablePositions("A").size(), 1U);
  engine.getTableFromName("A") = Relation("B", twoColumns());
  printedBy([&] { EXPECT_THROW(engine.tablePositions("A"), int); });
  EXPECT_EQ(engine.tablePositions("B").size(), 1U);
}

TEST_F(DBEngineTest, InsertValuesIntoNoTableDoesNothing) {
  DBEngine engine;
  engine.createTable("t", twoColumns());
  // Names are case-sensitive, so "T" matches nothing, and unlike a failed getTableFromName this
  // prints no message.
  EXPECT_EQ(printedBy([&] { engine.insertValues("T", {"1", "2"}); }), "");
  EXPECT_EQ(engine.getTableFromName("t").tupleCount(), 0);
}

TEST_F(DBEngineTest, CatalogueHoldsCopies) {
  DBEngine engine;
  Relation table("t", twoColumns());
  engine.createTable(table);
  // Neither the caller's own table nor the copy from getRelations shares rows with the stored
  // table, which stays at 0 tuples.
  table.insertTuple({"1", "2"});
  std::vector<Relation> copy = engine.getRelations();
  copy[0].insertTuple({"3", "4"});
  EXPECT_EQ(engine.getTableFromName("t").tupleCount(), 0);

  engine.createTable("empty");
  EXPECT_EQ(engine.getTableFromName("empty").getSize(), 0);
}

TEST_F(DBEngineTest, TableFromNameIsInPlace) {
  DBEngine engine;
  engine.createTable("t", twoColumns());
  engine.getTableFromName("t").insertTuple({"1", "2"});
  EXPECT_EQ(engine.getRelations()[0].tupleCount(), 1);
}

TEST_F(DBEngineTest, TableNamesAreListedOnceInCatalogueOrder) {
  DBEngine engine;
  EXPECT_TRUE(engine.getTableNames().empty());
  engine.createTable("b", twoColumns());
  engine.createTable("a");
  engine.createTable("b");
  engine.createTable("c");
  engine.createTable("a");
  EXPECT_EQ(engine.getTableNames(), (std::vector<std::string>{"b", "a", "c"}));
  // A table renamed through its handle is listed by its current name.
  engine.getTableFromName("a") = Relation("d");
  // The catalogue is now b, d, b, c, a. The last table was hidden behind the earlier a and now is
  // the first of that name, so it is listed at the end.
  EXPECT_EQ(engine.getTableNames(), (std::vector<std::string>{"b", "d", "c", "a"}));
}

// The identity of a stored table: the name of its first column.
std::string idOf(const Relation* table) {
  if (table == nullptr) {
    return "none";
  }
  // A table may have no columns, and front() on an empty vector is undefined.
  return table->columns().empty() ? "no columns" : table->columns().front().getName();
}

// A table named `name` whose one column is named `id`.
Relation identified(const std::string& name, const std::string& id) {
  return Relation(name, {Attribute(id, "VARCHAR", false, 8)});
}

TEST_F(DBEngineTest, LookupsFollowATableRenamedThroughItsHandle) {
  DBEngine engine;
  int status = -1;
  // Throwing leaves getTableFromName, which has no table to return, and lets the test go on
  // instead of ending the process.
  engine.setExitHandler([&status](int code) {
    status = code;
    throw code;
  });
  engine.createTable(identified("A", "first"));
  engine.createTable(identified("C", "second"));
  // The assignment replaces the name along with the columns and rows, while the table keeps
  // position 0.
  engine.getTableFromName("A") = identified("B", "replaced");

  EXPECT_EQ(idOf(engine.findTable("A")), "none");
  EXPECT_EQ(idOf(&engine.getTableFromName("B")), "replaced");
  engine.insertValues("B", {"1"});
  // No table is named A at this point, so this row goes nowhere.
  engine.insertValues("A", {"2"});
  EXPECT_EQ(engine.getRelations()[0].getTuple(0), (Tuple{"1"}));
  EXPECT_EQ(engine.getRelations()[0].tupleCount(), 1);

  // A later table of the old name, then the first table renamed back: the
  // first in catalogue order wins, and a tuple reaches both.
  engine.createTable(identified("A", "third"));
  EXPECT_EQ(idOf(engine.findTable("A")), "third");
  Relation back = identified("A", "back");
  engine.getTableFromName("B") = std::move(back);
  EXPECT_EQ(idOf(engine.findTable("A")), "back");
  EXPECT_EQ(idOf(engine.findTable("B")), "none");
  engine.insertValues("A", {"3"});
  const std::vector<Relation> relations = engine.getRelations();
  // The replacement came in empty, so the one tuple is "3"; the earlier "1" went with the table it
  // replaced.
  EXPECT_EQ(relations[0].tupleCount(), 1);
  EXPECT_EQ(relations[2].tupleCount(), 1);
  EXPECT_EQ(relations[1].tupleCount(), 0);

  CapturedStdout captured;
  EXPECT_THROW(engine.getTableFromName("B"), int);
  EXPECT_EQ(captured.take(), "No Relation with this name.\n");
  EXPECT_EQ(status, 1);
}

TEST_F(DBEngineTest, LookupsAgreeWithAScanOfTheCatalogue) {
  // Random creations, replacements through the handle (copy and move, some
  // keeping the name), moves out of it and inserts, checked against a plain
  // list of names. Enough creations that the catalogue grows its storage
  // between changes.
  std::mt19937 random(11);
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  std::uniform_int_distribution<size_t> pick(0, names.size() - 1);
  std::uniform_int_distribution<int> action(0, 9);
  DBEngine engine;
  engine.setExitHandler([](int code) { throw code; });
  // The model is three parallel lists indexed by catalogue position; each change to the engine
  // must be made to all three.
  std::vector<std::string> modelNames;
  std::vector<std::string> modelIds;
  std::vector<int> modelCounts;
  // The first table of the name in catalogue order, by a scan of the model.
  auto firstOf = [&](const std::string& name) -> int {
    for (size_t i = 0; i < modelNames.size(); ++i) {
      if (modelNames[i] == name) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  int made = 0;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const std::string& name = names[pick(random)];
    const int kind = action(random);
    const int found = firstOf(name);
    // Actions 0 and 1 create, 2 to 5 replace, 6 and 7 insert, 8 moves out, and 9 only checks
    // lookups. A name without a table always creates one, so the branches below never look up a
    // missing name.
    if (kind < 2 || found < 0) {
      // A fresh id for each table made shows exactly which one a lookup found.
      const std::string id = "t" + std::to_string(made++);
      engine.createTable(identified(name, id));
      modelNames.push_back(name);
      modelIds.push_back(id);
      modelCounts.push_back(0);
    } else if (kind < 6) {
      const std::string& newName = names[pick(random)];
      const std::string id = "t" + std::to_string(made++);
      Relation replacement = identified(newName, id);
      if (kind < 4) {
        // Copy and move assignment are separate operators, and lookups must follow the new name
        // after either.
        engine.getTableFromName(name) = replacement;
      } else {
        engine.getTableFromName(name) = std::move(replacement);
      }
      modelNames[static_cast<size_t>(found)] = newName;
      modelIds[static_cast<size_t>(found)] = id;
      modelCounts[static_cast<size_t>(found)] = 0;
    } else if (kind < 8) {
      engine.insertValues(name, {"v"});
      // An insert reaches every table of the name, not just the first.
      for (size_t i = 0; i < modelNames.size(); ++i) {
        modelCounts[i] += modelNames[i] == name ? 1 : 0;
      }
    } else if (kind < 9) {
      // Moving out of the stored table leaves it in a state of its own,
      // read back from a copy of the catalogue.
      const Relation taken = std::move(engine.getTableFromName(name));
      EXPECT_EQ(taken.getTableName(), name);
      const std::vector<Relation> now = engine.getRelations();
      const Relation& left = now[static_cast<size_t>(found)];
      // The model takes over whatever the move left instead of presuming it.
      modelNames[static_cast<size_t>(found)] = left.getTableName();
      modelIds[static_cast<size_t>(found)] = idOf(&left);
      modelCounts[static_cast<size_t>(found)] = left.tupleCount();
    }
    // Asking for all four names after each step makes a wrong lookup fail at the step that caused
    // it.
    for (const std::string& asked : names) {
      const int expected = firstOf(asked);
      ASSERT_EQ(idOf(engine.findTable(asked)),
                expected < 0 ? "none" : modelIds[static_cast<size_t>(expected)])
          << "name " << asked;
    }
  }
  const std::vector<Relation> relations = engine.getRelations();
  ASSERT_EQ(relations.size(), modelNames.size());
  for (size_t i = 0; i < relations.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "table " << i);
    EXPECT_EQ(relations[i].getTableName(), modelNames[i]);
    // The loop compares ids only, so row counts are checked here.
    EXPECT_EQ(relations[i].tupleCount(), modelCounts[i]);
  }
}

TEST_F(DBEngineTest, CopiesOfAStoredTableAreUnlinked) {
  // Copies handed out keep no tie to the catalogue: changing them, even
  // after the engine is gone, changes no lookup and touches no engine.
  Relation copy("x");
  {
    DBEngine engine;
    engine.createTable(identified("A", "stored"));
    copy = engine.getTableFromName("A");
    Relation second(engine.getTableFromName("A"));
    second = identified("B", "other");
    copy = identified("C", "other");
    EXPECT_EQ(idOf(engine.findTable("A")), "stored");
    EXPECT_EQ(engine.findTable("B"), nullptr);
    EXPECT_EQ(engine.findTable("C"), nullptr);
  }
  // The engine is destroyed by now, so a copy still tied to it would reach into a dead object.
  copy = identified("D", "after");
  EXPECT_EQ(copy.getTableName(), "D");
}

TEST_F(DBEngineTest, UnknownTableEndsTheRunWithStatusOne) {
  // The statement runs in a child process, since with no handler set the failed lookup ends the
  // process.
  EXPECT_EXIT(
      {
        DBEngine engine;
        engine.createTable("Food");
        engine.getTableFromName("food");
      },
      testing::ExitedWithCode(1), "");
}

TEST_F(DBEngineTest, UnknownTableMessageGoesThroughTheExitHandler) {
  DBEngine engine;
  engine.createTable("Food");
  int status = -1;
  engine.setExitHandler([&status](int code) {
    status = code;
    throw code;
  });
  CapturedStdout captured;
  EXPECT_THROW(engine.getTableFromName("Drinks"), int);
  // The handler throws, so the message must have been printed before it was called.
  EXPECT_EQ(captured.take(), "No Relation with this name.\n");
  EXPECT_EQ(status, 1);
}

TEST_F(DBEngineTest, SaveWritesEveryLineInOrder) {
  DBEngine engine;
  engine.save();
  EXPECT_EQ(readFile("savefile.txt"), "");
  engine.storeCommands("CREATE TABLE t ;");
  engine.storeCommands("");
  engine.storeCommands("  bad\tline\r");
  engine.save("log");
  // The third line's own CR is kept and followed by the log's newline.
  EXPECT_EQ(readFile("log.txt"), "CREATE TABLE t ;\n\n  bad\tline\r\n");
  engine.storeCommands("SAVE log ;");
  engine.save("log");
  // A second save replaces the file; appending would repeat the first three lines.
  EXPECT_EQ(readFile("log.txt"), "CREATE TABLE t ;\n\n  bad\tline\r\nSAVE log ;\n");
  engine.save("log.txt");
  // The suffix is added even to a name that already ends in it.
  EXPECT_TRUE(fs::exists("log.txt.txt"));
  engine.save();
  EXPECT_EQ(readFile("savefile.txt"), readFile("log.txt"));
}

TEST_F(DBEngineTest, SaveFailureIsReported) {
  DBEngine engine;
  engine.storeCommands("x");
  // The three cases fail differently: a parent directory that does not exist, a target that is
  // itself a directory, and a parent that is a regular file.
  fs::create_directory("dir.txt");
  std::ofstream("afile") << "data";
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"missing/x", "Failure to save: could not write the file missing/x.txt.\n"},
      {"dir", "Failure to save: could not write the file dir.txt.\n"},
      {"afile/x", "Failure to save: could not write the file afile/x.txt.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printedBy([&] { engine.save(c.name); }), c.message);
  }
  EXPECT_EQ(readFile("afile"), "data");
}

}  // namespace
