// The interactive shell: builds the sample database, prints it, then reads
// statements from standard input one line at a time until the input ends.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "engine/DBEngine.h"
#include "engine/SignalOwner.h"
#include "language/TokenViews.h"
#include "shell/LineEditor.h"
#include "shell/LineReader.h"
#include "shell/OutputBuffer.h"
#include "shell/Session.h"
#include "storage/LargeBlock.h"

using dbshell::internal::writeOut;
namespace ending = dbshell::internal::ending;

namespace {

constexpr const char* kPrompt = "Enter DBMS Commands: ";

// The new-handler while the shell starts: an allocation that fails then ends
// the run with status 1 and the start-up message, written without
// allocating. Throwing std::bad_alloc instead would end in std::terminate
// when the memory for the exception cannot be had either.
[[noreturn]] void startUpOutOfMemory() {
  writeOut(kStartOutOfMemoryMessage);
  writeOut("\n");
  std::cout.flush();
  ending::giveTerminalBack();
  std::_Exit(1);
}

// The new-handler once the shell has started: an allocation that fails
// takes the memory of the blocks kept since memory ran out
// (releaseKeptBlocks) and is tried again; with none kept, it fails.
void statementOutOfMemory() {
  if (!dbshell::internal::releaseKeptBlocks()) {
    throw std::bad_alloc();
  }
}

// Once the reader is set up, the start-up is complete: from here a statement
// that runs out of memory is refused, not the run, and the blocks kept since
// memory ran out are given up first.
void startStatements() { std::set_new_handler(&statementOutOfMemory); }

// Runs each line that `readLine` reads until the input ends or standard
// output fails, telling `ran` what became of each. A line read after output
// failed is not run: the read flushed what came before it.
template <class Line, class ReadLine, class Ran>
void runLines(Session& session, ReadLine readLine, Ran ran) {
  Line line;
  while (!session.outputFailed()) {
    bool read = false;
    try {
      read = readLine(line);
    } catch (const std::bad_alloc&) {
      Session::reportOutOfMemory();
      continue;
    }
    if (!read || session.outputFailed()) {
      return;
    }
    ran(session.run(line));
  }
}

// Runs the shell; returns the status it ends with.
int runShell() {
  // Past the file size limit a write to standard output fails with EFBIG,
  // reported as any output failure, instead of the signal ending the shell.
  std::signal(SIGXFSZ, SIG_IGN);
  // Every other signal that ends the shell ends it through the one ending
  // routine: a SAVE's new file removed, the terminal given back.
  ending::catchEndingSignals();
  // Standard output goes through the shell's own 64 KiB buffer, flushed
  // before each read that may wait (LineReader, LineEditor) and when the run
  // ends (DBEngine::endRun, and this object's destruction at exit).
  static StdoutBuffer output;

  std::set_new_handler(&startUpOutOfMemory);
  DBEngine engine;
  // Standard input a terminal: a person types, wherever the output goes.
  // Its settings now are the ones it gets back on every way out.
  const bool atTerminal = isatty(STDIN_FILENO) == 1;
  if (atTerminal) {
    ending::keepTerminal(STDIN_FILENO);
  }
  // At a terminal one owner has the signals for the whole run.
  std::optional<dbshell::internal::SignalOwner> signals;
  if (atTerminal) {
    signals.emplace();
  }
  Session session(engine, atTerminal, &output.buffer());
  if (!session.start()) {
    return session.endStatus(1);
  }
  try {
    std::optional<LineEditor> editor;
    if (atTerminal && LineEditor::usable()) {
      // The editor sets the terminal's modes: an allocation that fails while
      // it is set up unwinds, which puts them back, rather than ending the
      // run at once.
      startStatements();
      editor.emplace(engine, kPrompt);
    }
    if (editor && editor->ready()) {
      // A person at a terminal: the editor shows the prompt and reads the
      // line on the terminal. Standard output elsewhere gets the prompt a
      // piped run prints, once per line read, and none of the editing.
      const bool outputElsewhere = isatty(STDOUT_FILENO) != 1;
      runLines<std::string>(
          session,
          [&editor, outputElsewhere](std::string& line) {
            if (outputElsewhere) {
              std::cout << kPrompt;
            }
            return editor->next(line);
          },
          [&editor](LineOutcome outcome) {
            if (outcome == LineOutcome::kInterrupted) {
              editor->dropPaste();
            }
          });
    } else {
      // A pipe, a file, or a terminal read as plain lines (no editor, or a
      // terminal it cannot draw on), where Ctrl-C drops the line typed. With
      // standard output elsewhere the person still sees the prompts, on the
      // terminal.
      const bool atPlainTerminal = atTerminal && isatty(STDOUT_FILENO) == 1;
      std::FILE* terminal = atTerminal && !atPlainTerminal ? std::fopen("/dev/tty", "w") : nullptr;
      const auto promptOnTerminal = [terminal](const char* before) {
        std::cout.flush();
        std::fputs(before, terminal);
        std::fputs(kPrompt, terminal);
        std::fflush(terminal);
      };
      LineReader input(atTerminal ? std::function<bool()>([&] {
        if (!dbshell::internal::SignalOwner::takeInterrupt()) {
          return false;
        }
        if (terminal != nullptr) {
          promptOnTerminal("\n");
        } else {
          std::cout << '\n' << kPrompt;
        }
        return true;
      })
                                  : std::function<bool()>());
      startStatements();
      runLines<std::string_view>(
          session,
          [&](std::string_view& line) {
            writeOut(kPrompt);
            if (terminal != nullptr) {
              promptOnTerminal("");
            }
            return input.next(line);
          },
          [](LineOutcome /*outcome*/) {});
      // What follows the run on the terminal starts on a line of its own,
      // as after the editor.
      if (terminal != nullptr) {
        std::fputs("\n", terminal);
        std::fclose(terminal);
      } else if (atPlainTerminal) {
        std::cout << '\n';
      }
      if (input.error() != 0 && !session.outputFailed()) {
        // What ran stays run; the input after the failed read is lost.
        std::cout.flush();
        if (!session.outputFailed()) {
          std::fprintf(stderr, "dbshell: cannot read standard input: %s\n",
                       std::strerror(input.error()));
          return 1;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // The reader itself could not be set up, an allocation that the
    // new-handler let fail: the start-up did not complete.
    writeOut(kStartOutOfMemoryMessage);
    writeOut("\n");
    std::cout.flush();
    return session.endStatus(1);
  }
  std::cout.flush();
  return session.endStatus(0);
}

}  // namespace

int main() {
  // The editor and the signal owner are gone by then; the terminal is
  // given back as found all the same.
  ending::exitProcess(runShell());
}
