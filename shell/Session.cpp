#include "shell/Session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>

#include "engine/SignalOwner.h"
#include "language/TokenViews.h"
#include "shell/SampleDatabase.h"

using dbshell::internal::SignalOwner;
using dbshell::internal::writeOut;

namespace {

// Thrown by the exit handler at a terminal where a piped run would end with
// status 1; the session catches it and drops the statement.
struct StatementDropped {};

}  // namespace

Session::Session(DBEngine& engine, bool atTerminal, OutputBuffer* output)
    : engine_(engine), atTerminal_(atTerminal), output_(output) {
  engine_.setExitHandler([this](int status) {
    if (atTerminal_ && status != 0) {
      throw StatementDropped{};
    }
    std::exit(endStatus(status));
  });
}

bool Session::start() {
  try {
    // Without the reserve the statements that need little would not be sure
    // to run once memory is gone: the shell does not start.
    if (!reserve_.held()) {
      throw std::bad_alloc();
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
  // Given back by a statement refused earlier; taken again only with room
  // to spare, so that the statement still finds the reserve's worth. A
  // retake that finds no room is tried again after 1, 2, 4... up to
  // kMostLinesBeforeRetake lines: the room comes back seldom, and each try
  // costs a system call.
  if (!reserve_.held()) {
    if (linesBeforeRetake_ > 0) {
      --linesBeforeRetake_;
    } else if (reserve_.retake()) {
      roomBesideReserve_ = true;
      retakeWait_ = 0;
    } else {
      retakeWait_ = std::min(std::max(1, 2 * retakeWait_), kMostLinesBeforeRetake);
      linesBeforeRetake_ = retakeWait_;
    }
  }
  try {
    parser_.parse(line, engine_);
    roomBesideReserve_ = false;
    return LineOutcome::kRan;
  } catch (const std::bad_alloc&) {
    // The parser left the catalogue and the log as before the line. The
    // reserve goes, so that the statements after it find memory, and is
    // tried again before the next line; unless it was taken again with its
    // worth beside it and no line ran since, when that worth is still free
    // and the reserve stays: a line refused again and again then costs no
    // mapping of the reserve's.
    if (reserve_.held() && !roomBesideReserve_) {
      reserve_.release();
      retakeWait_ = 0;
      linesBeforeRetake_ = 0;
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
