#include "engine/DBEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Output.h"

namespace {

namespace fs = std::filesystem;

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
    dir_ =
        fs::temp_directory_path() / ("dbengine_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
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
  EXPECT_EQ(engine.getTableFromName("t").getSize(), 2);

  EXPECT_EQ(printedBy([&] {
              engine.insertValues("t", {"1", "2"});
            }),
            "Failure to insert: the sizes do not match.");
  engine.insertValues("t", {"9"});
  std::vector<Relation> relations = engine.getRelations();
  EXPECT_EQ(relations[0].getTuple(0), (Tuple{"1", "2"}));
  EXPECT_EQ(relations[0].tupleCount(), 1);
  EXPECT_EQ(relations[1].getTuple(0), (Tuple{"9"}));
  EXPECT_EQ(relations[1].tupleCount(), 1);
}

TEST_F(DBEngineTest, InsertValuesIntoNoTableDoesNothing) {
  DBEngine engine;
  engine.createTable("t", twoColumns());
  EXPECT_EQ(printedBy([&] { engine.insertValues("T", {"1", "2"}); }), "");
  EXPECT_EQ(engine.getTableFromName("t").tupleCount(), 0);
}

TEST_F(DBEngineTest, CatalogueHoldsCopies) {
  DBEngine engine;
  Relation table("t", twoColumns());
  engine.createTable(table);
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
}

TEST_F(DBEngineTest, UnknownTableEndsTheRunWithStatusOne) {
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
  EXPECT_EQ(readFile("log.txt"), "CREATE TABLE t ;\n\n  bad\tline\r\n");
  engine.storeCommands("SAVE log ;");
  engine.save("log");
  EXPECT_EQ(readFile("log.txt"), "CREATE TABLE t ;\n\n  bad\tline\r\nSAVE log ;\n");
  engine.save("log.txt");
  EXPECT_TRUE(fs::exists("log.txt.txt"));
  engine.save();
  EXPECT_EQ(readFile("savefile.txt"), readFile("log.txt"));
}

TEST_F(DBEngineTest, SaveFailureIsReported) {
  DBEngine engine;
  engine.storeCommands("x");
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
