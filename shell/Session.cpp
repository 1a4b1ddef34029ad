#include "shell/Session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>

#include "engine/SignalOwner.h"
#include "language/CommandTable.h"
#include "language/TokenViews.h"
#include "shell/SampleDatabase.h"

using dbshell::internal::SignalOwner;
using dbshell::internal::writeOut;

namespace {

// Thrown by the exit handler at a terminal where a piped run would end with
// status 1; the session catches it and drops the statement.
struct StatementDropped {};

// Whether `line` may add to the tables: it holds, anywhere, the command word
// of a statement that does (INSERT, which the dispatcher runs on the token
// views, and CREATE), as a later command word on a line runs too. A value
// that holds one only makes the line count as one that may.
bool mayGrow(std::string_view line) {
  for (const dbshell::internal::Statement& statement : dbshell::internal::kStatements) {
    const bool grows = statement.handler == nullptr || statement.handler == &dbshell::createCMD;
    if (grows && line.find(statement.word) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

Session::Session(DBEngine& engine, bool atTerminal, OutputBuffer* output)
    : engine_(engine), atTerminal_(atTerminal), output_(output) {
  engine_.setExitHandler([this](int status) {
    if (atTerminal_ && status != 0) {
      throw StatementDropped{};
    }
    dbshell::internal::ending::exitProcess(endStatus(status));
  });
}

bool Session::start() {
  try {
    // Without the reserve the statements that need little would not be sure
    // to run once memory is gone: the shell does not start. No exception is
    // thrown for it, which could find no memory either.
    if (!reserve_.held()) {
      writeOut(kStartOutOfMemoryMessage);
      writeOut("\n");
      std::cout.flush();
      return false;
    }
    createSampleTables(engine_);
    engine_.getTableFromName("Food").display();
    engine_.getTableFromName("MoarFood").display();
    return true;
  } catch (const std::bad_alloc&) {
    writeOut(kStartOutOfMemoryMessage);
    writeOut("\n");
    std::cout.flush();
    return false;
  }
}

LineOutcome Session::run(std::string_view line) {
  if (!atTerminal_ || output_ == nullptr || !SignalOwner::installed()) {
    return runCaught(line);
  }
  // Once Ctrl-C is noted, the output is dropped, a write that blocks
  // included; a Ctrl-C that came since the line was read counts too.
  output_->watch(&SignalOwner::interruptNoted);
  const LineOutcome outcome = runCaught(line);
  // Written while Ctrl-C can still stop a write that blocks.
  std::cout.flush();
  output_->watch(nullptr);
  if (!SignalOwner::takeInterrupt()) {
    return outcome;
  }
  // What was written stays on the screen; the prompt goes on a line of its own.
  output_->resume();
  std::cout.clear();
  writeOut("\n");
  std::cout.flush();
  return outcome == LineOutcome::kRan ? LineOutcome::kInterrupted : outcome;
}

LineOutcome Session::runCaught(std::string_view line) {
  // A line that may add to the tables runs with the reserve held, taken
  // again if a line before gave it back; without it, the line would take
  // the memory kept for the others, and is refused as one that found none,
  // unrun and unlogged. Once memory has run out, a line that cannot add to
  // the tables (SHOW, SAVE, EXIT...) runs with the reserve given back, so
  // that its memory is there for it and for no table.
  const bool grows = mayGrow(line);
  if (grows) {
    if (!reserve_.retake()) {
      reportOutOfMemory();
      return LineOutcome::kOutOfMemory;
    }
  } else if (memoryRanOut_) {
    reserve_.release();
  }
  try {
    parser_.parse(line, engine_);
    return LineOutcome::kRan;
  } catch (const std::bad_alloc&) {
    // The parser left the catalogue and the log as before the line. A line
    // that grows keeps the reserve, so that a line refused again and again
    // costs no mapping of the reserve's; the lines that need little get its
    // memory from now on.
    memoryRanOut_ = true;
    if (!grows) {
      reserve_.release();
    }
    reportOutOfMemory();
    return LineOutcome::kOutOfMemory;
  } catch (const std::length_error&) {
    // A column would pass the 4 GiB of text it can hold; as out of memory,
    // the parser kept nothing of the line.
    writeOut(kColumnFullMessage);
    writeOut("\n");
    std::cout.flush();
    return LineOutcome::kColumnFull;
  } catch (const StatementDropped&) {
    // The line leaves the log with whatever it changed, so that a saved log
    // replays in a pipe without ending there.
    engine_.rollbackStatement();
    return LineOutcome::kDropped;
  }
}

void Session::reportOutOfMemory() {
  writeOut(kOutOfMemoryMessage);
  writeOut("\n");
  std::cout.flush();
}

int Session::endStatus(int status) const {
  if (!outputFailed()) {
    return status;
  }
  std::fprintf(stderr, "dbshell: cannot write standard output: %s\n",
               std::strerror(output_->error()));
  return 1;
}
