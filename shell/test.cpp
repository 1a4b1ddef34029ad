// The interactive shell: builds the sample database, prints it, then reads
// statements from standard input one line at a time until the input ends.
#include <iostream>
#include <new>
#include <string>

#include "engine/DBEngine.h"
#include "shell/LineEditor.h"
#include "shell/LineReader.h"
#include "shell/OutputBuffer.h"
#include "shell/Session.h"

namespace {

constexpr const char* kPrompt = "Enter DBMS Commands: ";

// A person at a terminal: the editor shows the prompt and reads the line.
void readFromTerminal(DBEngine& engine, Session& session) {
  LineEditor editor(engine, kPrompt);
  std::string line;
  while (!session.outputFailed()) {
    bool read = false;
    try {
      read = editor.next(line);
    } catch (const std::bad_alloc&) {
      Session::reportOutOfMemory();
      continue;
    }
    if (!read || session.outputFailed()) {
      return;
    }
    session.run(line);
  }
}

void readFromPipe(Session& session) {
  LineReader input;
  std::string line;
  while (!session.outputFailed()) {
    std::cout << kPrompt;
    bool read = false;
    try {
      read = input.next(line);
    } catch (const std::bad_alloc&) {
      Session::reportOutOfMemory();
      continue;
    }
    // The read flushed what came before: a line read after output failed
    // is not run.
    if (!read || session.outputFailed()) {
      return;
    }
    session.run(line);
  }
}

}  // namespace

int main() {
  // Standard output goes through the shell's own 64 KiB buffer, flushed
  // before each read that may wait (LineReader, LineEditor) and when the run
  // ends (DBEngine::endRun, and this object's destruction at exit).
  static StdoutBuffer output;

  DBEngine engine;
  const bool atTerminal = LineEditor::usable();
  Session session(engine, atTerminal, &output.buffer());
  if (!session.start()) {
    return session.endStatus(1);
  }
  try {
    if (atTerminal) {
      readFromTerminal(engine, session);
    } else {
      readFromPipe(session);
    }
  } catch (const std::bad_alloc&) {
    // The reader itself could not be set up.
    Session::reportOutOfMemory();
    return session.endStatus(1);
  }
  std::cout.flush();
  return session.endStatus(0);
}
