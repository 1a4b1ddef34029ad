// Checks the relational algebra against SQLite on random small tables: the
// same data goes into an in-memory SQLite database, and each operation's
// result must equal, row for row and in order, the rows of a query that
// states the operation in SQL.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "tests/support/Tables.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr int kRounds = 300;

// Cells are drawn from a few values, some differing only in case, blanks or
// leading zeros, so that tables hold repeated values and duplicate rows.
const std::vector<std::string> kValues = {"", "a", "A", "a ", "5", "05", "x y", "it's", "a"};

// An in-memory SQLite database; every statement failure fails the test.
class Sqlite {
 public:
  Sqlite() { EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
  ~Sqlite() { sqlite3_close(db_); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  // Runs `sql` with `parameters` bound as text; returns every result row.
  Rows query(const std::string& sql, const std::vector<std::string>& parameters = {}) {
    sqlite3_stmt* statement = nullptr;
    Rows rows;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
      sqlite3_bind_text(statement, static_cast<int>(i) + 1, parameters[i].c_str(),
                        static_cast<int>(parameters[i].size()), SQLITE_TRANSIENT);
    }
    int step = SQLITE_OK;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text),
                         static_cast<size_t>(sqlite3_column_bytes(statement, i)));
      }
      rows.push_back(std::move(row));
    }
    EXPECT_EQ(step, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    return rows;
  }

  // Creates table `name` with TEXT columns (so values are compared as text,
  // never as numbers) and loads every tuple of `relation` in order.
  void load(const std::string& name, const Relation& relation) {
    std::string columns;
    std::string marks;
    for (const std::string& column : relation.getAttributeNames()) {
      columns += (columns.empty() ? "" : ", ") + column + " TEXT";
      marks += marks.empty() ? "?" : ", ?";
    }
    query("CREATE TABLE " + name + " (" + columns + ")");
    const std::string insert = "INSERT INTO " + name + " VALUES (" + marks + ")";
    for (int i = 0; i < relation.tupleCount(); ++i) {
      query(insert, relation.getTuple(i));
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string join(const std::vector<std::string>& names, const std::string& prefix) {
  std::string result;
  for (const std::string& name : names) {
    result.append(result.empty() ? "" : ", ").append(prefix).append(name);
  }
  return result;
}

// The column count of a random table: 1 to 4.
int randomColumnCount(std::mt19937& random) {
  return std::uniform_int_distribution<int>(1, 4)(random);
}

TEST(DifferentialTest, SelectionMatchesWhere) {
  std::mt19937 random(101);
  DBEngine engine;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Relation table = randomSmallTable(random, "t", "c", randomColumnCount(random), kValues);
    Sqlite sqlite;
    sqlite.load("t", table);
    const std::string column =
        "c" + std::to_string(random() % static_cast<unsigned>(table.getSize()));
    const std::string& value = kValues[random() % kValues.size()];
    EXPECT_EQ(tuplesOf(engine.selection(column, value, table)),
              sqlite.query("SELECT * FROM t WHERE " + column + " = ? ORDER BY rowid", {value}));
  }
}

TEST(DifferentialTest, ProjectionMatchesSelectOfTheColumns) {
  std::mt19937 random(202);
  DBEngine engine;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Relation table = randomSmallTable(random, "t", "c", randomColumnCount(random), kValues);
    Sqlite sqlite;
    sqlite.load("t", table);
    // One to five names, repeats likely.
    std::vector<std::string> names(1 + random() % 5);
    for (std::string& name : names) {
      name = "c" + std::to_string(random() % static_cast<unsigned>(table.getSize()));
    }
    EXPECT_EQ(tuplesOf(engine.projection(names, table)),
              sqlite.query("SELECT " + join(names, "") + " FROM t ORDER BY rowid"));
  }
}

TEST(DifferentialTest, ProductMatchesCrossJoin) {
  std::mt19937 random(303);
  DBEngine engine;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Relation first = randomSmallTable(random, "f", "c", randomColumnCount(random), kValues);
    const Relation second = randomSmallTable(random, "s", "d", randomColumnCount(random), kValues);
    Sqlite sqlite;
    sqlite.load("f", first);
    sqlite.load("s", second);
    EXPECT_EQ(tuplesOf(engine.product("p", first, second)),
              sqlite.query("SELECT * FROM f CROSS JOIN s ORDER BY f.rowid, s.rowid"));
  }
}

TEST(DifferentialTest, UnionMatchesFirstThenNewRowsOfTheSecond) {
  std::mt19937 random(404);
  DBEngine engine;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int columnCount = randomColumnCount(random);
    const Relation first = randomSmallTable(random, "f", "c", columnCount, kValues);
    Relation second = randomSmallTable(random, "s", "c", columnCount, kValues);
    // Share some tuples on purpose.
    for (int i = 0; i < first.tupleCount(); ++i) {
      if (random() % 3 == 0) {
        second.insertTuple(first.getTuple(i));
      }
    }
    Sqlite sqlite;
    sqlite.load("f", first);
    sqlite.load("s", second);
    std::vector<std::string> names = first.getAttributeNames();
    std::string sameAsX;
    std::string sameAsXEarlier;
    for (const std::string& name : names) {
      sameAsX.append(" AND f.").append(name).append(" = x.").append(name);
      sameAsXEarlier.append(" AND y.").append(name).append(" = x.").append(name);
    }
    Rows expected = sqlite.query("SELECT * FROM f ORDER BY rowid");
    // Rows of s in neither f nor an earlier row of s, in s's order.
    std::string sql = "SELECT " + join(names, "x.");
    sql.append(" FROM s AS x WHERE NOT EXISTS (SELECT 1 FROM f WHERE 1").append(sameAsX);
    sql.append(") AND NOT EXISTS (SELECT 1 FROM s AS y WHERE y.rowid < x.rowid");
    sql.append(sameAsXEarlier).append(") ORDER BY x.rowid");
    const Rows added = sqlite.query(sql);
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(tuplesOf(engine.setUnion(first, second)), expected);
  }
}

}  // namespace
