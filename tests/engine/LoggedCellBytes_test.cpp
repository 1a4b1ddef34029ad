// The command log writes back each line's own bytes, also when the cell its
// value went into holds other bytes by the time the log refers to it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CommandLog.h"
#include "storage/Attribute.h"

using dbshell::internal::CommandLog;

namespace {

// Logs an INSERT line into `column` as the shell's line parser does: the
// line waits (appendPending), a cell is added (`cell`, normally the line's
// value), then the log is asked to refer to the cells (referToCells).
void logInsert(CommandLog& log, std::vector<dbshell::Attribute>& table, const std::string& line,
               std::string_view cell) {
  const CommandLog::Mark before = log.mark();
  log.appendPending(line);
  table[0].addCell(cell);
  // The value: the bytes between the quotes.
  const size_t open = line.find('"') + 1;
  const std::string_view value(line.data() + open, line.find('"', open) - open);
  const std::vector<std::string_view> values = {value};
  log.referToCells(before, line, values, table);
  log.settle();
}

TEST(LoggedCellBytes, ALineWhoseCellHoldsOtherBytesIsWrittenAsReceived) {
  CommandLog log;
  std::vector<dbshell::Attribute> table;
  table.emplace_back("c", "VARCHAR", false, 20);
  const std::string first = "INSERT INTO t VALUES FROM ( \"da\" ) ;";
  const std::string second = "INSERT INTO t VALUES FROM ( \"de\" ) ;";
  const std::string third = "INSERT INTO t VALUES FROM ( \"df\" ) ;";
  // Two lines of one shape make a run the next line may follow on from.
  logInsert(log, table, first, "da");
  logInsert(log, table, second, "de");
  // The cell added differs from the line's value in its last byte only.
  logInsert(log, table, third, "dX");
  std::ostringstream written;
  ASSERT_TRUE(log.writeTo(written));
  EXPECT_EQ(written.str(), first + "\n" + second + "\n" + third + "\n");
}

}  // namespace
