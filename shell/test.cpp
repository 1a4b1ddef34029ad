// The interactive shell: builds the sample database, prints it, then reads
// statements from standard input one line at a time until the input ends.
#include <iostream>
#include <string>

#include "engine/DBEngine.h"
#include "language/Parserv4.h"
#include "shell/LineEditor.h"
#include "shell/LineReader.h"
#include "shell/OutputBuffer.h"
#include "shell/SampleDatabase.h"

namespace {

constexpr const char* kPrompt = "Enter DBMS Commands: ";

}  // namespace

int main() {
  // Standard output goes through the shell's own 64 KiB buffer, flushed
  // before each read that may wait (LineReader, LineEditor) and when the run
  // ends (DBEngine::endRun, and this object's destruction at exit).
  static StdoutBuffer output;

  DBEngine engine;
  createSampleTables(engine);
  engine.getTableFromName("Food").display();
  engine.getTableFromName("MoarFood").display();

  // One parser for the run keeps its token storage from line to line.
  LineParser parser;
  std::string line;
  if (LineEditor::usable()) {
    // A person at a terminal: the editor shows the prompt and reads the line.
    LineEditor editor(engine, kPrompt);
    while (editor.next(line)) {
      parser.parse(line, engine);
    }
  } else {
    LineReader input;
    while (true) {
      std::cout << kPrompt;
      if (!input.next(line)) {
        break;
      }
      parser.parse(line, engine);
    }
  }
  std::cout.flush();
  return 0;
}
