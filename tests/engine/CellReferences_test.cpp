// The command log's lines stored by reference to the cells that hold their
// values: written back byte for byte whatever happens to the columns after.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CommandLog.h"
#include "engine/DBEngine.h"
#include "language/Parserv4.h"
#include "storage/Attribute.h"
#include "storage/CellSnapshot.h"
#include "tests/support/Output.h"

using dbshell::internal::CommandLog;

namespace {

std::string written(const CommandLog& log) {
  std::ostringstream out;
  EXPECT_TRUE(log.writeTo(out));
  return out.str();
}

std::vector<dbshell::Attribute> columns(int count) {
  std::vector<dbshell::Attribute> made;
  made.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    made.emplace_back("c" + std::to_string(i), "VARCHAR", false, 20);
  }
  return made;
}

// An INSERT line with `values` in it, and views of them in the line.
struct InsertLine {
  std::string text;
  std::vector<std::string_view> values;
};

InsertLine insertLine(const std::vector<std::string>& values, std::string_view between = " , ") {
  InsertLine line;
  std::vector<size_t> starts;
  line.text = "INSERT INTO t VALUES FROM ( ";
  for (size_t k = 0; k < values.size(); ++k) {
    line.text += k == 0 ? "\"" : std::string(between) + "\"";
    starts.push_back(line.text.size());
    line.text += values[k];
    line.text += '"';
  }
  line.text += " ) ;";
  for (size_t k = 0; k < values.size(); ++k) {
    line.values.emplace_back(line.text.data() + starts[k], values[k].size());
  }
  return line;
}

// Appends the line and its values as the shell does: the line is logged
// (left waiting to be stored, as the shell's lines are, when `waiting`),
// the row goes into the columns, the log refers to the cells, and the
// statement ends.
void logInsert(CommandLog& log, std::vector<dbshell::Attribute>& table, const InsertLine& line,
               bool waiting = false) {
  const CommandLog::Mark before = log.mark();
  if (waiting) {
    log.appendPending(line.text);
  } else {
    log.append(line.text);
  }
  for (size_t k = 0; k < table.size(); ++k) {
    table[k].addCell(line.values[k]);
  }
  log.referToCells(before, line.text, line.values, table);
  log.settle();
}

// A run of INSERTs of one shape is stored in about a byte a line, and
// written back whole.
TEST(CellReferencesTest, ARunOfInsertsIsStoredInAboutAByteALine) {
  CommandLog log;
  std::vector<dbshell::Attribute> table = columns(3);
  std::string expected;
  constexpr int kRows = 100000;
  for (int i = 0; i < kRows; ++i) {
    const InsertLine line = insertLine(
        {"v" + std::to_string(i), "w" + std::to_string(i % 977), std::string(i % 30, 'x')});
    logInsert(log, table, line);
    expected += line.text + "\n";
  }
  EXPECT_LT(log.storedSize(), size_t{kRows} + 4096);
  EXPECT_EQ(log.size(), expected.size());
  EXPECT_EQ(firstDifference(written(log), expected), "none");
}

// INSERTs into several tables in turn keep one run of rows each, however
// they interleave, so that the log grows by a shape a line, not by a run; a
// line that would cross the end of a block stays text, and the next line
// of its table starts a new run.
TEST(CellReferencesTest, InsertsIntoTablesInTurnKeepARunEach) {
  CommandLog log;
  std::vector<std::vector<dbshell::Attribute>> tables = {columns(2), columns(2), columns(3)};
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    auto& table = tables[static_cast<size_t>(i % 3 == 0 ? 0 : (i % 7 == 0 ? 2 : 1))];
    std::vector<std::string> values;
    for (size_t k = 0; k < table.size(); ++k) {
      values.push_back(std::to_string(i) + "-" + std::to_string(k));
    }
    const InsertLine line = insertLine(values);
    logInsert(log, table, line);
    expected += line.text + "\n";
  }
  EXPECT_LE(log.runCount(), 3 + 3 * (log.storedSize() / CommandLog::kBlockSize + 1));
  EXPECT_LT(log.storedSize(), size_t{30000} * 40);
  EXPECT_EQ(firstDifference(written(log), expected), "none");
}

// Lines the log cannot refer by stay text, and are written back whole: a
// value that is not in the line, values out of order, a count of values
// other than the columns', a cell that differs from its value.
TEST(CellReferencesTest, LinesThatDoNotMatchTheirCellsStayText) {
  CommandLog log;
  std::vector<dbshell::Attribute> table = columns(2);
  std::string expected;
  const auto check = [&](const InsertLine& line, std::vector<std::string_view> values,
                         std::vector<std::string> cells) {
    const CommandLog::Mark before = log.mark();
    const size_t stored = log.storedSize();
    log.append(line.text);
    const size_t asText = log.storedSize();
    for (size_t k = 0; k < table.size(); ++k) {
      table[k].addCell(cells[k]);
    }
    log.referToCells(before, line.text, values, table);
    expected += line.text + "\n";
    EXPECT_EQ(log.storedSize() - stored, asText - stored) << line.text;
  };
  const InsertLine line = insertLine({"abc", "de"});
  const std::string elsewhere = "abc";
  check(line, {elsewhere, line.values[1]}, {"abc", "de"});
  check(line, {line.values[1], line.values[0]}, {"de", "abc"});
  check(line, {line.values[0]}, {"abc", "de"});
  check(line, line.values, {"abc", "dX"});
  EXPECT_EQ(firstDifference(written(log), expected), "none");
}

// Random sessions of text lines, INSERTs referred to cells, rows put in
// without a line, rollbacks to random marks (the log first, then the
// columns, as a statement's rollback does) and changes a library caller may
// make to the columns afterwards: truncating below the rows the log refers
// to, removing a cell, copying the table and appending to the copy,
// clearing a column. Lines longer than a block and values of any byte are
// among them. Every write gives back exactly the lines logged and kept.
TEST(CellReferencesTest, RandomSessionsWriteBackEveryLineKept) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(std::mt19937::result_type{seed} * 7919);
    const auto pick = [&random](int n) {
      return std::uniform_int_distribution<int>(0, n - 1)(random);
    };
    const auto value = [&]() {
      const int kind = pick(300);
      const size_t length = kind == 0   ? CommandLog::kBlockSize + static_cast<size_t>(pick(5000))
                            : kind == 1 ? 0
                                        : static_cast<size_t>(pick(40));
      std::string text;
      for (size_t i = 0; i < length; ++i) {
        text += pick(10) == 0 ? static_cast<char>(pick(256)) : static_cast<char>('a' + pick(4));
      }
      return text;
    };
    std::vector<std::vector<dbshell::Attribute>> tables = {columns(1), columns(3), columns(2)};
    struct Kept {
      CommandLog::Mark mark;
      size_t size;
      std::vector<std::vector<int>> sizes;
    };
    std::vector<Kept> marks;
    CommandLog log;
    std::string expected;
    int referred = 0;
    for (int step = 0; step < 3000; ++step) {
      const int action = pick(100);
      auto& table = tables[static_cast<size_t>(pick(static_cast<int>(tables.size())))];
      if (action < 60) {
        std::vector<std::string> values;
        for (size_t k = 0; k < table.size(); ++k) {
          values.push_back(value());
        }
        const InsertLine line = insertLine(values, pick(4) == 0 ? "," : " , ");
        const bool waiting = pick(2) == 0;
        if (waiting && pick(8) == 0) {
          // A statement refused after its row went in: its line, waiting
          // or referred to the cells, and its row are put back.
          const CommandLog::Mark before = log.mark();
          log.appendPending(line.text);
          for (size_t k = 0; k < table.size(); ++k) {
            table[k].addCell(line.values[k]);
          }
          if (pick(2) == 0) {
            log.referToCells(before, line.text, line.values, table);
          }
          log.rollback(before);
          for (dbshell::Attribute& column : table) {
            column.truncate(column.getSize() - 1);
          }
        } else {
          const size_t before = log.storedSize();
          logInsert(log, table, line, waiting);
          referred += log.storedSize() - before < line.text.size() ? 1 : 0;
          expected += line.text + "\n";
        }
      } else if (action < 70) {
        std::string text = value();
        std::replace(text.begin(), text.end(), '\n', ' ');
        log.append(text);
        expected += text + "\n";
      } else if (action < 75) {
        for (dbshell::Attribute& column : table) {
          column.addCell("unlogged");
        }
      } else if (action < 85) {
        Kept kept{log.mark(), expected.size(), {}};
        for (const auto& t : tables) {
          std::vector<int> sizes;
          sizes.reserve(t.size());
          for (const dbshell::Attribute& column : t) {
            sizes.push_back(column.getSize());
          }
          kept.sizes.push_back(sizes);
        }
        marks.push_back(kept);
      } else if (action < 90 && !marks.empty()) {
        const size_t back = static_cast<size_t>(pick(static_cast<int>(marks.size())));
        const Kept kept = marks[back];
        marks.resize(back);
        log.rollback(kept.mark);
        expected.resize(kept.size);
        for (size_t t = 0; t < tables.size(); ++t) {
          for (size_t k = 0; k < tables[t].size(); ++k) {
            tables[t][k].truncate(std::min(kept.sizes[t][k], tables[t][k].getSize()));
          }
        }
      } else {
        // A library caller's change: marks taken before it no longer
        // describe the columns, so they are dropped.
        marks.clear();
        dbshell::Attribute& column =
            table[static_cast<size_t>(pick(static_cast<int>(table.size())))];
        switch (pick(4)) {
          case 0:
            column.truncate(column.getSize() / 2);
            break;
          case 1:
            column.removeCell(pick(column.getSize() + 1));
            break;
          case 2: {
            std::vector<dbshell::Attribute> copy = table;
            for (dbshell::Attribute& copied : copy) {
              copied.addCell("copy");
            }
            break;
          }
          default:
            column.clearAllValues();
            break;
        }
      }
      if (step % 250 == 0) {
        ASSERT_EQ(firstDifference(written(log), expected), "none") << step;
      }
    }
    EXPECT_GT(referred, 500);
    // A run is made where a line cannot follow on from its table's latest.
    EXPECT_LT(log.runCount(), static_cast<size_t>(referred) / 4);
    EXPECT_EQ(log.size(), expected.size());
    EXPECT_EQ(firstDifference(written(log), expected), "none");
  }
}

// Rollbacks nest: back to an inner mark, then to an outer one, each
// followed by the cut of the rows as the journal makes it; the rows logged
// after read back as they ran.
TEST(CellReferencesTest, RollbacksToAnInnerMarkThenAnOuterOne) {
  std::vector<dbshell::Attribute> table = columns(2);
  std::vector<InsertLine> lines;
  lines.reserve(7);
  for (int i = 0; i < 7; ++i) {
    lines.push_back(insertLine({"v" + std::to_string(i), "w"}));
  }
  const auto cut = [&](int rows) {
    for (dbshell::Attribute& column : table) {
      column.truncate(rows);
    }
  };
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting);
    table = columns(2);
    CommandLog log;
    logInsert(log, table, lines[0], waiting);
    logInsert(log, table, lines[1], waiting);
    const CommandLog::Mark outer = log.mark();
    logInsert(log, table, lines[2], waiting);
    const CommandLog::Mark inner = log.mark();
    logInsert(log, table, lines[3], waiting);
    logInsert(log, table, lines[4], waiting);
    log.rollback(inner);
    cut(3);
    log.rollback(outer);
    cut(2);
    const std::string kept = lines[0].text + "\n" + lines[1].text + "\n";
    EXPECT_EQ(written(log), kept);
    // The library may cut the table whole and fill it again: the lines
    // logged keep their values.
    cut(0);
    for (dbshell::Attribute& column : table) {
      column.addCell("zz");
      column.addCell("zz");
    }
    EXPECT_EQ(written(log), kept);
    logInsert(log, table, lines[5], waiting);
    logInsert(log, table, lines[6], waiting);
    EXPECT_EQ(written(log), kept + lines[5].text + "\n" + lines[6].text + "\n");
  }
}

// Lines alike but for a byte after their last value, or before their first,
// are each written back as they ran.
TEST(CellReferencesTest, EveryByteAroundTheValuesCounts) {
  std::vector<dbshell::Attribute> table = columns(2);
  CommandLog log;
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    InsertLine line = insertLine({"a" + std::to_string(i % 10), "b"});
    if (i % 3 == 1) {
      line.text.back() = ':';
    } else if (i % 3 == 2) {
      line.text[0] = 'i';
    }
    // Waiting, as the shell's lines do, and stored as text first.
    logInsert(log, table, line, i % 2 == 0);
    expected += line.text + "\n";
  }
  EXPECT_EQ(written(log), expected);
}

// A run rolled back gives its table back the run before it: the next line
// into the table follows on from that one, and no run is added for it.
TEST(CellReferencesTest, ARunRolledBackGivesBackTheRunBefore) {
  std::vector<dbshell::Attribute> table = columns(2);
  CommandLog log;
  std::string expected;
  for (int i = 0; i < 3; ++i) {
    const InsertLine line = insertLine({"a" + std::to_string(i), "b"});
    logInsert(log, table, line);
    expected += line.text + "\n";
  }
  const CommandLog::Mark before = log.mark();
  // A row no line refers to, then a line whose row cannot follow the run.
  table[0].addCell("unlogged");
  table[1].addCell("unlogged");
  logInsert(log, table, insertLine({"x", "y"}));
  EXPECT_EQ(log.runCount(), 2U);
  log.rollback(before);
  for (dbshell::Attribute& column : table) {
    column.truncate(3);
  }
  // A line into another table between: the next line into the first one
  // finds its run through its table.
  std::vector<dbshell::Attribute> other = columns(2);
  const InsertLine between = insertLine({"u", "v"});
  logInsert(log, other, between);
  expected += between.text + "\n";
  const InsertLine next = insertLine({"a3", "b"});
  logInsert(log, table, next);
  expected += next.text + "\n";
  EXPECT_EQ(log.runCount(), 2U);
  EXPECT_EQ(written(log), expected);
}

// Appending to the cells a log reads copies nothing, and a column's cells
// outlive the log that read them: once the log is gone, the column cuts its
// cells in place again.
TEST(CellReferencesTest, ColumnsOutliveTheLog) {
  using dbshell::internal::CellSnapshot;
  std::vector<dbshell::Attribute> table = columns(2);
  const void* cells = nullptr;
  {
    CommandLog log;
    std::string expected;
    for (int i = 0; i < 10; ++i) {
      const InsertLine line = insertLine({"a" + std::to_string(i), "b"});
      logInsert(log, table, line);
      expected += line.text + "\n";
    }
    cells = CellSnapshot::cellsOf(table[0]);
    table[0].addCell("x");
    EXPECT_EQ(CellSnapshot::cellsOf(table[0]), cells);
    table[0].truncate(4);
    EXPECT_EQ(CellSnapshot::cellsOf(table[0]), cells);
    EXPECT_EQ(written(log), expected);
    // Cells the log reads are not written over: the column goes on apart.
    table[0].addCell("y");
    EXPECT_NE(CellSnapshot::cellsOf(table[0]), cells);
    EXPECT_EQ(written(log), expected);
    table[0].truncate(4);
  }
  const void* own = CellSnapshot::cellsOf(table[0]);
  table[0].truncate(3);
  table[0].addCell("z");
  EXPECT_EQ(CellSnapshot::cellsOf(table[0]), own);
  EXPECT_EQ(table[0].getSize(), 4);
  EXPECT_EQ(table[0].cellAt(2), "a2");
  EXPECT_EQ(table[0].cellAt(3), "z");
}

// Through the shell's parser: the lines SAVE writes are the lines that ran,
// after a library caller changed the table the INSERTs went into.
TEST(CellReferencesTest, TheEnginesLogKeepsTheLinesWhateverTheTableBecomes) {
  dbshell::DBEngine engine;
  dbshell::LineParser parser;
  std::string expected;
  const auto run = [&](const std::string& line) {
    parser.parse(line, engine);
    expected += line + "\n";
  };
  testing::internal::CaptureStdout();
  run("CREATE TABLE t ( a VARCHAR(20) , b INTEGER ) ;");
  for (int i = 0; i < 2000; ++i) {
    run("INSERT INTO t VALUES FROM ( \"x" + std::to_string(i) + "\" , " + std::to_string(i * 7) +
        " ) ;");
  }
  testing::internal::GetCapturedStdout();
  const size_t stored = engine.commandLog().storedSize();
  EXPECT_LT(stored, 8000U);
  dbshell::Relation& table = engine.tableAt(engine.tablePositions("t").front());
  table.removeTuple(5);
  dbshell::Relation copy = table;
  table.insertFromRelation(copy);
  table.truncate(std::vector<int>{1, 1});
  EXPECT_EQ(table.tupleCount(), 1);
  EXPECT_EQ(firstDifference(written(engine.commandLog()), expected), "none");
}

}  // namespace
