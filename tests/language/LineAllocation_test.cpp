// Counts the heap allocations of the shell's line path: once warmed up, an
// INSERT line allocates nothing of its own. What remains is the growth of the
// cells and of the command log, which is amortised: a few allocations over
// many thousand lines. Memory comes from two places, both counted: the global
// operator new, which this executable replaces, and the block allocator of
// the cells and the log, built into this executable with its counting hook.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <new>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "language/Parserv4.h"
#include "storage/LargeBlock.h"
#include "tests/support/Output.h"

namespace {

// Whether the allocators count, and what they counted.
struct Counter {
  bool counting = false;
  // By operator new.
  size_t allocations = 0;
  // By allocateBlock.
  size_t blocks = 0;
  // Whether every allocation by operator new fails.
  bool failing = false;
};

Counter& counter() {
  static Counter counter;
  return counter;
}

void* allocate(size_t size) {
  if (counter().failing) {
    throw std::bad_alloc();
  }
  if (counter().counting) {
    ++counter().allocations;
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }

// The block allocator's hook (storage/LargeBlock.cpp built into this test
// with DB_BLOCK_FAULTS): counts every block asked for and fails none.
namespace dbshell::internal {
bool blockAllocationFails() {
  if (counter().counting) {
    ++counter().blocks;
  }
  return false;
}
}  // namespace dbshell::internal

namespace {

// The allocations of either kind made while `lines` go through one
// LineParser, after the lines of `warmUp` went through it.
Counter countAllocations(DBEngine& engine, const std::vector<std::string>& warmUp,
                         const std::vector<std::string>& lines) {
  SilencedStdout silenced;
  LineParser parser;
  for (const std::string& line : warmUp) {
    parser.parse(line, engine);
  }
  counter() = {true, 0, 0};
  for (const std::string& line : lines) {
    parser.parse(line, engine);
  }
  counter().counting = false;
  return counter();
}

void print(const Counter& counted, int lines) {
  std::cout << "[ counted  ] " << counted.allocations << " allocations and " << counted.blocks
            << " blocks over " << lines << " lines\n";
}

// `count` INSERT lines of three distinct short values each, from `first` on.
std::vector<std::string> insertLines(const std::string& table, int first, int count) {
  std::vector<std::string> lines;
  for (int i = first; i < first + count; ++i) {
    const std::string n = std::to_string(i);
    std::string line = "INSERT INTO ";
    line.append(table).append(" VALUES FROM ( \"a").append(n).append("\" , ").append(n);
    line.append(" , \"c").append(n).append("\" ) ;");
    lines.push_back(line);
  }
  return lines;
}

constexpr int kWarmUp = 2000;
constexpr int kLines = 50000;

TEST(LineAllocationTest, InsertLinesAllocateOnlyAsTheirStorageGrows) {
  struct Case {
    const char* name;
    const char* create;
    const char* table;
  };
  const Case cases[] = {
      {"a short table name", "CREATE TABLE T ( a VARCHAR(20) , b INTEGER , c CHAR(8) ) ;", "T"},
      {"a table name longer than a short string",
       "CREATE TABLE Inventory_of_the_north_store ( a VARCHAR(20) , b INTEGER , c CHAR(8) ) ;",
       "Inventory_of_the_north_store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DBEngine engine;
    std::vector<std::string> warmUp = {c.create};
    const std::vector<std::string> first = insertLines(c.table, 0, kWarmUp);
    warmUp.insert(warmUp.end(), first.begin(), first.end());
    const Counter counted = countAllocations(engine, warmUp, insertLines(c.table, kWarmUp, kLines));
    ASSERT_EQ(engine.findTable(c.table)->tupleCount(), kWarmUp + kLines);
    // Three columns and the log grow by doubling or in blocks: a few dozen
    // allocations at most, where one per line would make fifty thousand.
    EXPECT_LE(counted.allocations + counted.blocks, static_cast<size_t>(kLines / 1000));
    // The text and the ends of the cells take blocks as they grow.
    EXPECT_GE(counted.blocks, 1U);
    print(counted, kLines);
  }
}

TEST(LineAllocationTest, InsertLinesIntoATableWithoutColumnsGrowOnlyTheLog) {
  DBEngine engine;
  const std::vector<std::string> warmUp(kWarmUp, "INSERT INTO E VALUES FROM ( ) ;");
  std::vector<std::string> withCreate = {"CREATE TABLE E ( ) ;"};
  withCreate.insert(withCreate.end(), warmUp.begin(), warmUp.end());
  const std::vector<std::string> lines(kLines, "INSERT  INTO\tE VALUES FROM ( )   ;");
  const Counter counted = countAllocations(engine, withCreate, lines);
  // The log of about 1.7 MB grows from its warm-up size in blocks of 2 MiB;
  // nothing else allocates.
  EXPECT_LE(counted.allocations + counted.blocks, 12U);
  print(counted, kLines);
}

TEST(LineAllocationTest, TheCountSeesTheLibraryPathAllocate) {
  // The library's TokenList holds a std::string per token, and the counter
  // sees them: a count of zero above is not a counter that never counts.
  SilencedStdout silenced;
  counter() = {true, 0, 0};
  const TokenList tokens = tokenize("INSERT INTO a_table_of_long_name VALUES FROM ( 1 ) ;");
  counter().counting = false;
  EXPECT_EQ(tokens.size(), 9);
  EXPECT_GE(counter().allocations, 2U);
}

TEST(LineAllocationTest, TheCountSeesTheBlocksOfTheCellsAndTheLog) {
  // A fresh database takes its first blocks at its first lines: the log's at
  // the CREATE, each column's text at the first INSERT. A count of blocks
  // that stays low above is not a counter that never counts.
  DBEngine engine;
  const Counter counted = countAllocations(engine, {},
                                           {"CREATE TABLE T ( a VARCHAR(20) , b INTEGER ) ;",
                                            "INSERT INTO T VALUES FROM ( \"x\" , 1 ) ;"});
  ASSERT_EQ(engine.findTable("T")->tupleCount(), 1);
  EXPECT_GE(counted.blocks, 3U);
  print(counted, 2);
}

}  // namespace

// A statement's journal makes room for a note per table of the name before
// the row goes in: the notes allocate nothing after that room.
TEST(LineAllocationTest, TheJournalsNotesAllocateOnlyTheirRoom) {
  DBEngine engine;
  for (int t = 0; t < 3; ++t) {
    Attribute column("a", "VARCHAR", false, 20);
    column.addCell("first");
    engine.createTable("T", {column});
  }
  const std::span<const int> positions = engine.tablePositions("T");
  const std::vector<std::string_view> values = {"v"};
  for (const size_t expected : {size_t{1}, size_t{0}}) {
    engine.beginStatement();
    counter() = {true, 0, 0};
    engine.insertValues(positions, values);
    counter().counting = false;
    engine.commitStatement();
    EXPECT_EQ(counter().allocations, expected);
  }
  EXPECT_EQ(engine.getTableFromName("T").tupleCount(), 3);
}

// A line left waiting to be stored makes, before it waits, the room that
// storing it takes: out of memory, the wait is refused with an exception,
// where storing it later could only end the process.
TEST(LineAllocationTest, AWaitingLineMakesItsRoomFirst) {
  dbshell::internal::CommandLog log;
  log.append("SHOW a ;");
  const std::string longer = "INSERT INTO t VALUES FROM ( " + std::string(300, 'x') + " ) ;";
  counter().failing = true;
  EXPECT_THROW(log.appendPending(longer), std::bad_alloc);
  counter().failing = false;
  log.settle();
  std::ostringstream out;
  EXPECT_TRUE(log.writeTo(out));
  EXPECT_EQ(out.str(), "SHOW a ;\n");
  log.appendPending(longer);
  log.settle();
  std::ostringstream again;
  EXPECT_TRUE(log.writeTo(again));
  EXPECT_EQ(again.str(), "SHOW a ;\n" + longer + "\n");
}
