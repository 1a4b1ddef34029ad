#pragma once

#include <string>
#include <string_view>

#include "engine/DBEngine.h"
#include "language/Dispatcher.h"
#include "shell/OutputBuffer.h"
#include "storage/MemoryReserve.h"

// What became of one line handed to Session::run.
enum class LineOutcome {
  kRan,          // run whole
  kOutOfMemory,  // not run: memory ran out; catalogue and log as before
  kColumnFull,   // not run: a column would pass its text limit; catalogue and log as before
  kDropped,      // not run: an error that ends a piped run; catalogue and log as before
  kInterrupted,  // run whole, its output cut short by Ctrl-C
};

// The line printed for a statement that could not get the memory it needs.
inline constexpr const char* kOutOfMemoryMessage = "Out of memory: the statement was not run.";
// The line printed when the shell has not the memory to start.
inline constexpr const char* kStartOutOfMemoryMessage = "Out of memory: the shell could not start.";
// The line printed for a statement that would take a column past the 4 GiB
// of text it can hold.
inline constexpr const char* kColumnFullMessage =
    "Column full: a column holds at most 4 GiB of text; the statement was not run.";

// A Session runs the lines of one run of the shell, each line whole or not at
// all: a line that runs out of memory is not run, says so on a line of its
// own and leaves the catalogue and the log as they were. At a terminal it
// keeps the tables where a piped run would end: an error that ends a piped run
// with status 1 drops its statement instead, and Ctrl-C stops the output of
// the statement that runs. Anywhere, the run fails when standard output could
// not be written. A memory reserve is held while the lines that may add to the
// tables run and, once memory has run out, given back while the others run,
// so that the statements that need little (SHOW, SAVE, EXIT) still run when
// memory is gone. Owns the parser and the reserve; the engine and the output
// buffer must outlive it.
class Session {
 public:
  // `output` is standard output's buffer: its failures fail the run, and at a
  // terminal it is told of Ctrl-C. Null: no output buffer of the shell's.
  Session(DBEngine& engine, bool atTerminal, OutputBuffer* output);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Builds the sample database and prints its tables. Returns false, after
  // a message, when memory runs out or the memory reserve could not be had.
  bool start();
  // Logs, tokenizes and runs one line.
  LineOutcome run(std::string_view line);
  // Prints kOutOfMemoryMessage on a line of its own, for a line that could
  // not even be read whole.
  static void reportOutOfMemory();
  // Whether standard output failed for good, after which nothing more is read.
  bool outputFailed() const { return output_ != nullptr && output_->error() != 0; }
  // The status the run ends with: `status`, or 1 after writing one line to
  // standard error when standard output could not be written.
  int endStatus(int status) const;

 private:
  // Runs the line with the errors that do not end the session caught.
  LineOutcome runCaught(std::string_view line);

  DBEngine& engine_;
  bool atTerminal_;
  OutputBuffer* output_;
  LineParser parser_;
  dbshell::internal::MemoryReserve reserve_;
  // A line was refused for lack of memory in this run.
  bool memoryRanOut_ = false;
};
