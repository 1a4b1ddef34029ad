// Memory that runs out at every allocation point of representative sessions:
// the k-th allocation fails, for every k up to the number the session makes,
// once or from then on. After each run the catalogue and the command log
// must equal those of a run of only the lines that ran whole, and later
// statements must work alike on both. This executable replaces the global
// operator new and compiles the block allocator with its fault hook.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/CommandLog.h"
#include "engine/DBEngine.h"
#include "shell/LineReader.h"
#include "shell/Session.h"
#include "storage/MemoryReserve.h"
#include "tests/support/Files.h"
#include "tests/support/Output.h"

namespace {

// The allocation counter and the failures it injects.
struct Faults {
  bool counting = false;
  size_t count = 0;         // allocations seen while counting
  size_t failAt = 0;        // the allocation that fails first; 0: none fails
  bool persistent = false;  // every allocation after that one fails too
  size_t injected = 0;      // failures of allocations that throw
  size_t quiet = 0;         // failures of allocations that return null
};

Faults& faults() {
  static Faults state;
  return state;
}

// Starts counting allocations afresh; from the failAt-th on (0: none) they
// fail, once, or for good when `persistent`.
void startCounting(size_t failAt = 0, bool persistent = false) {
  faults() = Faults{};
  faults().counting = true;
  faults().failAt = failAt;
  faults().persistent = persistent;
}

bool allocationFails() {
  Faults& f = faults();
  if (!f.counting) {
    return false;
  }
  ++f.count;
  return f.failAt != 0 && (f.count == f.failAt || (f.persistent && f.count > f.failAt));
}

void* allocate(size_t size) {
  if (allocationFails()) {
    ++faults().injected;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

void* allocateQuietly(size_t size) noexcept {
  if (allocationFails()) {
    ++faults().quiet;
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(size_t size, std::align_val_t alignment) {
  if (allocationFails()) {
    ++faults().injected;
    throw std::bad_alloc();
  }
  const auto align = static_cast<size_t>(alignment);
  if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

// The block allocator's hook (storage/LargeBlock.cpp built with DB_BLOCK_FAULTS).
namespace dbshell::internal {
bool blockAllocationFails() {
  if (allocationFails()) {
    ++faults().injected;
    return true;
  }
  return false;
}
// The memory reserve's hook (storage/MemoryReserve.cpp built with
// DB_BLOCK_FAULTS): a mapping that fails returns null, as a quiet failure.
bool reserveMappingFails() {
  if (allocationFails()) {
    ++faults().quiet;
    return true;
  }
  return false;
}
}  // namespace dbshell::internal

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocateQuietly(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocateQuietly(size); }
void* operator new(size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t, std::align_val_t) noexcept { std::free(memory); }

namespace {

// Keeps what std::cout receives in storage set aside beforehand, so that
// capturing allocates nothing; what does not fit is dropped.
class FixedCapture : public std::streambuf {
 public:
  explicit FixedCapture(size_t capacity) { text_.reserve(capacity); }
  const std::string& text() const { return text_; }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof() && text_.size() < text_.capacity()) {
      text_.push_back(static_cast<char>(c));
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const size_t room = text_.capacity() - text_.size();
    text_.append(text, std::min(room, static_cast<size_t>(count)));
    return count;
  }

 private:
  std::string text_;
};

// How many times `line` and an end of line stand in `text`. (A storage
// message has no end of line, so what follows it shares its line.)
int countLines(const std::string& text, const std::string& line) {
  const std::string wanted = line + "\n";
  int count = 0;
  for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
    ++count;
  }
  return count;
}

// Every table, column by column with their cells, and the command log as
// SAVE would write it: the whole state a statement may change.
std::string describe(const DBEngine& engine) {
  std::ostringstream text;
  for (const Relation& table : engine.getRelations()) {
    text << "table " << table.getTableName().size() << ':' << table.getTableName() << '\n';
    for (const Attribute& column : table.columns()) {
      text << " column " << column.getName() << ' ' << column.getType() << ' ' << column.isKey()
           << ' ' << column.getLength() << ' ' << column.getSize() << '\n';
      for (const std::string& cell : column.getValues()) {
        text << "  " << cell.size() << ':' << cell << '\n';
      }
    }
  }
  text << "log\n";
  engine.commandLog().writeTo(text);
  return text.str();
}

// A DBEngine with the sample tables and a Session over it that drops, as at
// a terminal, what would end a piped run.
struct Shell {
  Shell() : session(engine, /*atTerminal=*/true, /*output=*/nullptr) {
    SilencedStdout silenced;
    EXPECT_TRUE(session.start());
  }
  DBEngine engine;
  Session session;
};

struct SessionCase {
  const char* name;
  std::vector<std::string> lines;
};

std::string repeated(const std::string& piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += piece;
  }
  return text;
}

std::vector<SessionCase> sessions() {
  std::vector<SessionCase> cases;
  cases.push_back(
      {"every statement, with their errors",
       {
           std::string("CREATE TABLE Pets ( Name VARCHAR(20) , Age INTEGER , Kind CHAR(8) ) ") +
               "PRIMARY KEY ( Name ) ;",
           "INSERT INTO Pets VALUES FROM ( \"Rex\" , 3 , \"dog\" ) ;",
           "INSERT INTO Pets VALUES FROM ( \"Tom\" 5 \"cat\" , ) ;",
           "SHOW Pets ;",
           "INSERT INTO Food VALUES FROM ( \"Eggs\" , \"Soup\" , \"Fish\" ) ;",
           "CREATE TABLE Empty ( ) ;",
           "INSERT INTO Empty VALUES FROM ( ) ;",
           std::string(
               "INSERT INTO Pets VALUES FROM ( \"a name longer than a short string holds\" ") +
               ", 12345678901234567890 , \"x\" ) ;",
           "UPDATE Pets SET Age = 4 WHERE Name = \"Rex\" ;",
           "DELETE FROM Pets WHERE Age = 3 ;",
           "OPEN Pets ;",
           "CLOSE Pets ;",
           "SAVE allocation_failure_log ;",
           "INSERT INTO Pets VALUES FROM RELATION Food ;",
           "INSERT INTO Pets VALUES FROM ( \"Ann\" ) ;",
           "CREATE TABLE Bad ( a VARCHAR ) ;",
           "SHOW Pets",
           "",
           "   ",
           "INSERT CREATE TABLE Chained ( x INTEGER ) ;",
       }});
  cases.push_back({"errors that end a piped run",
                   {
                       "SHOW Nowhere ;",
                       "INSERT INTO Nowhere VALUES FROM ( 1 ) ;",
                       "INSERT INTO Food VALUES FROM ( 1 , \"b\" , \"c\" ) ;",
                       "CREATE TABLE Nums ( n INTEGER ) ;",
                       "INSERT INTO Nums VALUES FROM ( \"one\" ) ;",
                       "INSERT INTO Nums VALUES FROM ( 1 , 2 ) ;",
                       "INSERT INTO Nums VALUES FROM ( 7 ) ;",
                       "SHOW Nums ;",
                   }});
  cases.push_back({"tables that share a name",
                   {
                       "CREATE TABLE Twin ( a INTEGER , b VARCHAR(4) ) ;",
                       "CREATE TABLE Twin ( a INTEGER ) ;",
                       "CREATE TABLE Twin ( c INTEGER , d VARCHAR(9) ) ;",
                       "INSERT INTO Twin VALUES FROM ( 1 , \"one\" ) ;",
                       "INSERT INTO Twin VALUES FROM ( 2 , \"two\" ) ;",
                       "SHOW Twin ;",
                   }});
  // Enough rows that the cells and their ends grow through several blocks.
  SessionCase growth{"a table that grows through its blocks", {}};
  growth.lines.emplace_back("CREATE TABLE Grow ( k INTEGER , v VARCHAR(60) ) ;");
  for (int i = 0; i < 40; ++i) {
    growth.lines.push_back("INSERT INTO Grow VALUES FROM ( " + std::to_string(i) + " , \"" +
                           std::string(static_cast<size_t>(i * 7 % 61), 'x') + "\" ) ;");
  }
  growth.lines.emplace_back("SHOW Grow ;");
  cases.push_back(growth);
  // Values and lines long enough that the cells take a block of their own
  // and the log runs on into a second block.
  const std::string big = repeated("0123456789abcdef", size_t{80} * 1024);
  // A line that becomes the reference of the log and runs on into its second
  // block, dropped at a terminal, between lines that share a prefix.
  const std::string huge = repeated("fedcba9876543210", size_t{140} * 1024);
  cases.push_back({"a new reference into the log's second block",
                   {
                       "INSERT INTO Food VALUES FROM ( \"a\" , \"b\" , \"c\" ) ;",
                       "SHOW " + huge + " ;",
                       "INSERT INTO Food VALUES FROM ( \"d\" , \"e\" , \"f\" ) ;",
                       "CREATE TABLE " + huge + " ( a INTEGER ) ;",
                       "INSERT INTO Food VALUES FROM ( \"g\" , \"h\" , \"i\" ) ;",
                   }});
  cases.push_back({"lines longer than a block",
                   {
                       "INSERT INTO Food VALUES FROM ( \"" + big + "\" , \"b\" , \"c\" ) ;",
                       "INSERT INTO MoarFood VALUES FROM ( \"a\" , \"" + big + "\" , \"c\" ) ;",
                       "INSERT INTO Food VALUES FROM ( \"after\" , \"b\" , \"c\" ) ;",
                       "SHOW " + big + " ;",
                   }});
  return cases;
}

// Statements run after each faulted session, on it and on its model.
const std::vector<std::string> kLater = {
    "INSERT INTO Food VALUES FROM ( \"x\" , \"y\" , \"z\" ) ;",
    "CREATE TABLE After ( a INTEGER , b VARCHAR(3) ) ;",
    "INSERT INTO After VALUES FROM ( 1 , \"b\" ) ;",
    "SHOW After ;",
    "SHOW Food ;",
};

// The allocations the lines make after start-up, none failing.
size_t countAllocations(const std::vector<std::string>& lines) {
  Shell shell;
  SilencedStdout silenced;
  startCounting();
  for (const std::string& line : lines) {
    shell.session.run(line);
  }
  faults().counting = false;
  return faults().count;
}

// Runs `lines` with the allocations from `failAt` on failing as `persistent`
// says, then checks the state against a run of the lines that ran whole, and
// that later statements work alike on both. Returns whether all passed.
bool runFaulted(const SessionCase& session, size_t failAt, bool persistent) {
  Shell shell;
  std::vector<LineOutcome> outcomes;
  outcomes.reserve(session.lines.size());
  FixedCapture output(size_t{16} << 20);
  {
    StdoutRedirect redirect(&output);
    startCounting(failAt, persistent);
    for (const std::string& line : session.lines) {
      outcomes.push_back(shell.session.run(line));
    }
    faults().counting = false;
  }
  const Faults seen = faults();
  bool passed = true;
  const auto check = [&passed](bool ok) {
    passed = passed && ok;
    return ok;
  };
  int outOfMemory = 0;
  for (const LineOutcome outcome : outcomes) {
    outOfMemory += outcome == LineOutcome::kOutOfMemory ? 1 : 0;
  }
  // Every failure that throws ends its statement, which says so once.
  EXPECT_TRUE(check(std::cout.good()));
  EXPECT_EQ(countLines(output.text(), kOutOfMemoryMessage), outOfMemory);
  check(countLines(output.text(), kOutOfMemoryMessage) == outOfMemory);
  if (!persistent) {
    EXPECT_TRUE(check(seen.injected + seen.quiet == 1)) << "the allocation was not reached";
    EXPECT_TRUE(check(outOfMemory == static_cast<int>(seen.injected)))
        << "a failed allocation did not stop its statement";
  } else {
    EXPECT_TRUE(check(seen.injected == 0 || outOfMemory >= 1));
  }

  Shell model;
  {
    SilencedStdout silenced;
    for (size_t i = 0; i < session.lines.size(); ++i) {
      if (outcomes[i] == LineOutcome::kRan) {
        EXPECT_TRUE(check(model.session.run(session.lines[i]) == LineOutcome::kRan)) << i;
      }
    }
  }
  EXPECT_TRUE(check(describe(shell.engine) == describe(model.engine)));
  for (const std::string& line : kLater) {
    const std::string printed = printedBy([&] { shell.session.run(line); });
    const std::string expected = printedBy([&] { model.session.run(line); });
    EXPECT_TRUE(check(printed == expected)) << line;
  }
  EXPECT_TRUE(check(describe(shell.engine) == describe(model.engine)));
  return passed;
}

void runEveryFault(bool persistent) {
  ScratchDirectory scratch;
  size_t points = 0;
  for (const SessionCase& session : sessions()) {
    SCOPED_TRACE(session.name);
    const size_t count = countAllocations(session.lines);
    ASSERT_GT(count, session.lines.size());
    for (size_t k = 1; k <= count; ++k) {
      if (!runFaulted(session, k, persistent)) {
        ADD_FAILURE() << "allocation " << k << " of " << count;
        return;
      }
    }
    points += count;
  }
  std::cout << "[ points   ] " << points << " allocation points tried\n";
}

TEST(AllocationFailureTest, EachAllocationFailingOnceLeavesTheStatementsThatRanWhole) {
  runEveryFault(/*persistent=*/false);
}

TEST(AllocationFailureTest, MemoryRunningOutForGoodLeavesTheStatementsThatRanWhole) {
  runEveryFault(/*persistent=*/true);
}

TEST(AllocationFailureTest, StartUpWithoutMemoryFailsWithAMessage) {
  size_t count = 0;
  {
    DBEngine engine;
    Session session(engine, /*atTerminal=*/true, nullptr);
    SilencedStdout silenced;
    startCounting();
    EXPECT_TRUE(session.start());
    faults().counting = false;
    count = faults().count;
  }
  ASSERT_GT(count, 10U);
  std::cout << "[ points   ] " << count << " allocation points of start-up tried\n";
  // The k-th allocation failing once, and every allocation from the k-th
  // on failing (from the first: no memory at all).
  for (const bool persistent : {false, true}) {
    for (size_t k = 1; k <= count; ++k) {
      SCOPED_TRACE(k);
      SCOPED_TRACE(persistent ? "from then on" : "once");
      DBEngine engine;
      Session session(engine, /*atTerminal=*/true, nullptr);
      FixedCapture output(size_t{1} << 16);
      bool started = true;
      {
        StdoutRedirect redirect(&output);
        startCounting(k, persistent);
        started = session.start();
        faults().counting = false;
      }
      EXPECT_FALSE(started);
      EXPECT_EQ(countLines(output.text(), kStartOutOfMemoryMessage), 1);
    }
  }
}

// The text a log writes.
std::string logText(const dbshell::internal::CommandLog& log) {
  std::ostringstream out;
  log.writeTo(out);
  return out.str();
}

// A log of whole blocks, then appends that fail at each of their
// allocations: lines longer than a block, whose full blocks are compressed
// on the way, and a short line that becomes the reference. An append that
// throws leaves the log as it was; a rollback to the mark before it changes
// nothing, one to the mark before the line before undoes that line, and the
// lines after are stored as in a log that never failed.
TEST(AllocationFailureTest, AnAppendThatFailsLeavesTheLogAsItWas) {
  using dbshell::internal::CommandLog;
  std::vector<std::string> before;
  before.reserve(60000);
  for (int i = 0; i < 60000; ++i) {
    before.push_back("INSERT INTO t VALUES FROM ( \"v" + std::to_string(i) + "\" , \"w\" ) ;");
  }
  const std::vector<std::string> failing = {
      std::string(3 * CommandLog::kBlockSize + 11, 'x'),
      "SHOW an entirely different line, long enough to be a reference ;",
      std::string(CommandLog::kBlockSize - 5, 'y') + "\r\n" + std::string(9, '\0'),
  };
  const std::string after = "INSERT INTO t VALUES FROM ( \"after\" , \"w\" ) ;";
  for (const std::string& line : failing) {
    for (const bool persistent : {false, true}) {
      SCOPED_TRACE(line.substr(0, 20) + (persistent ? ", for good" : ", once"));
      size_t count = 0;
      {
        CommandLog log;
        for (const std::string& b : before) {
          log.append(b);
        }
        startCounting();
        log.append(line);
        faults().counting = false;
        count = faults().count;
      }
      ASSERT_GE(count, 1U);
      for (size_t k = 1; k <= count; ++k) {
        SCOPED_TRACE(k);
        CommandLog log;
        CommandLog::Mark beforeLast;
        for (size_t i = 0; i < before.size(); ++i) {
          if (i + 1 == before.size()) {
            beforeLast = log.mark();
          }
          log.append(before[i]);
        }
        const CommandLog::Mark mark = log.mark();
        const std::string text = logText(log);
        const size_t size = log.size();
        const size_t stored = log.storedSize();
        bool threw = false;
        startCounting(k, persistent);
        try {
          log.append(line);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        faults().counting = false;
        ASSERT_TRUE(threw);
        ASSERT_EQ(log.size(), size);
        ASSERT_EQ(log.storedSize(), stored);
        ASSERT_EQ(logText(log), text);
        // The mark taken before still holds, and the line before it goes.
        log.rollback(mark);
        log.rollback(beforeLast);
        log.append(after);
        CommandLog model;
        for (size_t i = 0; i + 1 < before.size(); ++i) {
          model.append(before[i]);
        }
        model.append(after);
        ASSERT_EQ(log.storedSize(), model.storedSize());
        ASSERT_EQ(logText(log), logText(model));
      }
    }
  }
}

// The reserve under each failed mapping: one that finds no memory is not
// held and the run goes on; taking it again maps room for it twice over at
// once, and when that mapping fails it is not held.
TEST(AllocationFailureTest, TheReserveIsHeldOnlyWhenItsMemoryCame) {
  using dbshell::internal::MemoryReserve;
  startCounting(1);
  MemoryReserve reserve;
  faults().counting = false;
  EXPECT_FALSE(reserve.held());
  startCounting(1);
  EXPECT_FALSE(reserve.retake());
  faults().counting = false;
  EXPECT_EQ(faults().quiet, 1U);
  EXPECT_FALSE(reserve.held());
  startCounting();
  EXPECT_TRUE(reserve.retake());
  faults().counting = false;
  EXPECT_EQ(faults().count, 1U);
  EXPECT_TRUE(reserve.held());
  reserve.release();
  EXPECT_FALSE(reserve.held());
}

// A library caller logs lines as statements through DBEngine alone: a
// statement whose logging runs out of memory is rolled back, and the lines
// logged before and after it are saved as they were given. The statement
// logs a line that becomes the reference of the log, then a long one that
// would become it too and needs the log's second block; each allocation of
// the statement fails in turn. The line after it shares most of its bytes
// with the long one, so that it is stored right only against the reference
// that the log holds.
TEST(AllocationFailureTest, ALogLineThatRunsOutOfMemoryIsRolledBackWhole) {
  ScratchDirectory scratch;
  const std::string before = "INSERT INTO Food VALUES FROM ( \"a\" , \"b\" , \"c\" ) ;";
  const std::string unlike = "CLOSE a line unlike the one before ;";
  const std::string failing = "SHOW " + repeated("0123456789abcdef", size_t{140} * 1024) + " ;";
  const std::string after = "SHOW 0123456789abcdef0123456789abcdef ;";
  // Runs the lines as one statement; returns whether it ran whole.
  const auto statement = [](DBEngine& engine, const std::vector<std::string>& lines) {
    engine.beginStatement();
    try {
      for (const std::string& line : lines) {
        engine.storeCommands(line);
      }
    } catch (const std::bad_alloc&) {
      engine.rollbackStatement();
      return false;
    }
    engine.commitStatement();
    return true;
  };
  const size_t count = [&] {
    DBEngine engine;
    statement(engine, {before});
    const std::vector<std::string> lines = {unlike, failing};
    startCounting();
    statement(engine, lines);
    faults().counting = false;
    return faults().count;
  }();
  ASSERT_GE(count, 3U);
  std::string expected = before;
  expected += "\n";
  expected += after;
  expected += "\n";
  for (size_t k = 1; k <= count; ++k) {
    SCOPED_TRACE(k);
    DBEngine engine;
    EXPECT_TRUE(statement(engine, {before}));
    const std::vector<std::string> lines = {unlike, failing};
    startCounting(k);
    const bool ran = statement(engine, lines);
    faults().counting = false;
    EXPECT_FALSE(ran);
    EXPECT_TRUE(statement(engine, {after}));
    {
      SilencedStdout silenced;
      engine.save("rolled_back");
    }
    EXPECT_EQ(fileText("rolled_back.txt"), expected);
    EXPECT_EQ(engine.commandLog().size(), expected.size());
  }
}

// Truncating a column gives back the blocks no cell kept uses: the text
// appended after it takes blocks anew, and a block that cannot be had then
// fails the append, not the truncate.
TEST(AllocationFailureTest, TruncatedCellsGiveTheirBlocksBack) {
  dbshell::internal::CellArena arena;
  arena.append("kept");
  const std::string cell(5000, 'x');
  arena.append(cell);
  const auto allocationsOf = [](const auto& change) {
    startCounting();
    change();
    faults().counting = false;
    return faults().count;
  };
  EXPECT_EQ(allocationsOf([&] { arena.truncate(1); }), 0U);
  EXPECT_GE(allocationsOf([&] { arena.append(cell); }), 1U);
  arena.truncate(1);
  startCounting(1);
  EXPECT_THROW(arena.append(cell), std::bad_alloc);
  faults().counting = false;
  EXPECT_EQ(arena.size(), 1U);
  EXPECT_EQ(arena.at(0), "kept");
}

// Points standard input at `path` for its lifetime.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& path)
      : saved_(dup(STDIN_FILENO)), file_(open(path.c_str(), O_RDONLY)) {
    dup2(file_, STDIN_FILENO);
  }
  ~StdinFrom() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    close(file_);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_;
  int file_;
};

TEST(AllocationFailureTest, ALineTooLongForTheMemoryLeftIsSkippedWhole) {
  // A line of 300 KB, read in pieces of 64 KiB: whichever growth of the
  // line fails, the rest of it is skipped and the next line read whole. A
  // line of 1000 bytes lies in one piece with its end of line, and is read
  // in place: it allocates nothing, so nothing can fail.
  struct Case {
    size_t length;
    size_t growths;  // at least; 0: exactly
  };
  for (const Case c : {Case{300000, 3}, Case{1000, 0}}) {
    SCOPED_TRACE(c.length);
    ScratchDirectory scratch;
    {
      std::ofstream input("input", std::ios::binary);
      input << "first\n" << std::string(c.length, 'x') << "\nafter\n";
    }
    const auto growths = [&c] {
      StdinFrom stdin("input");
      LineReader reader;
      std::string_view line;
      EXPECT_TRUE(reader.next(line));
      startCounting();
      EXPECT_TRUE(reader.next(line));
      faults().counting = false;
      EXPECT_EQ(line.size(), c.length);
      return faults().count;
    }();
    if (c.growths == 0) {
      EXPECT_EQ(growths, 0U);
    }
    ASSERT_GE(growths, c.growths);
    for (size_t k = 1; k <= growths; ++k) {
      SCOPED_TRACE(k);
      StdinFrom stdin("input");
      LineReader reader;
      std::string_view line;
      ASSERT_TRUE(reader.next(line));
      EXPECT_EQ(line, "first");
      bool threw = false;
      startCounting(k);
      try {
        reader.next(line);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      faults().counting = false;
      EXPECT_TRUE(threw);
      EXPECT_TRUE(line.empty());
      ASSERT_TRUE(reader.next(line));
      EXPECT_EQ(line, "after");
      EXPECT_FALSE(reader.next(line));
    }
  }
}

}  // namespace
