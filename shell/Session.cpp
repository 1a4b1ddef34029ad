#include "shell/Session.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>

#include "language/TokenViews.h"
#include "shell/SampleDatabase.h"

using dbshell::internal::writeOut;

namespace {

// Set by the SIGINT handler while a statement runs at a terminal. A signal
// handler can reach nothing else, hence the one variable at file scope.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t interrupted = 0;

void noteInterrupt(int /*signal*/) { interrupted = 1; }

// Thrown by the exit handler at a terminal where a piped run would end with
// status 1; the session catches it and drops the statement.
struct StatementDropped {};

// Catches SIGINT for its lifetime, without SA_RESTART, so that a write
// blocked on the terminal returns, and has the output buffer drop output once
// it came; then puts the previous disposition back.
class InterruptScope {
 public:
  explicit InterruptScope(OutputBuffer& output) : output_(output) {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = &noteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previous_);
    output_.watchInterrupt(&interrupted);
  }
  ~InterruptScope() {
    sigaction(SIGINT, &previous_, nullptr);
    output_.watchInterrupt(nullptr);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  OutputBuffer& output_;
  struct sigaction previous_ {};
};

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
    createSampleTables(engine_);
    engine_.getTableFromName("Food").display();
    engine_.getTableFromName("MoarFood").display();
    return true;
  } catch (const std::bad_alloc&) {
    writeOut("Out of memory: the shell could not start.\n");
    std::cout.flush();
    return false;
  }
}

LineOutcome Session::run(const std::string& line) {
  if (!atTerminal_ || output_ == nullptr) {
    return runCaught(line);
  }
  LineOutcome outcome;
  {
    InterruptScope scope(*output_);
    outcome = runCaught(line);
    // Written while Ctrl-C can still stop a write that blocks.
    std::cout.flush();
  }
  if (interrupted == 0) {
    return outcome;
  }
  // What was written stays on the screen; the prompt goes on a line of its own.
  output_->resume();
  std::cout.clear();
  writeOut("\n");
  std::cout.flush();
  return outcome == LineOutcome::kRan ? LineOutcome::kInterrupted : outcome;
}

LineOutcome Session::runCaught(const std::string& line) {
  try {
    parser_.parse(line, engine_);
    return LineOutcome::kRan;
  } catch (const std::bad_alloc&) {
    // The parser left the catalogue and the log as before the line.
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
