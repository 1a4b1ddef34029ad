// The interactive shell: builds the sample database, prints it, then reads
// statements from standard input one line at a time until the input ends.
#include <iostream>
#include <string>

#include "engine/DBEngine.h"
#include "language/Parserv4.h"
#include "shell/LineEditor.h"
#include "shell/LineReader.h"
#include "shell/SampleDatabase.h"

namespace {

constexpr const char* kPrompt = "Enter DBMS Commands: ";

}  // namespace

int main() {
  // Standard output gets its own large buffer, flushed before each read
  // that may wait (LineReader) and when the run ends (DBEngine::endRun).
  std::ios::sync_with_stdio(false);
  static char outputBuffer[1 << 16];
  std::cout.rdbuf()->pubsetbuf(outputBuffer, sizeof outputBuffer);

  DBEngine engine;
  createSampleTables(engine);
  engine.getTableFromName("Food").display();
  engine.getTableFromName("MoarFood").display();

  std::string line;
  if (LineEditor::usable()) {
    // A person at a terminal: the editor shows the prompt and reads the line.
    LineEditor editor(engine, kPrompt);
    while (editor.next(line)) {
      parse(line, engine);
    }
  } else {
    LineReader input;
    while (true) {
      std::cout << kPrompt;
      if (!input.next(line)) {
        break;
      }
      parse(line, engine);
    }
  }
  std::cout.flush();
  return 0;
}
