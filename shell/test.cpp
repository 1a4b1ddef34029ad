// The interactive shell: builds the sample database, prints it, then reads
// statements from standard input one line at a time until the input ends.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "language/Parserv4.h"
#include "shell/OutputBuffer.h"
#include "shell/SampleDatabase.h"

namespace {

// Reads standard input line by line through its own buffer, so that standard
// output is flushed exactly before a read that may wait, and not per line.
class LineReader {
 public:
  // Reads the next line, without its "\n", into `line`. Returns false at end
  // of input or on a read error. A last line without "\n" still counts.
  bool next(std::string& line) {
    line.clear();
    bool readAny = false;
    while (true) {
      if (begin_ < end_) {
        readAny = true;
        const char* start = buffer_.data() + begin_;
        const size_t available = end_ - begin_;
        const void* newline = std::memchr(start, '\n', available);
        if (newline != nullptr) {
          const size_t length = static_cast<size_t>(static_cast<const char*>(newline) - start);
          line.append(start, length);
          begin_ += length + 1;
          return true;
        }
        line.append(start, available);
        begin_ = end_;
      }
      if (atEnd_ || !fill()) {
        atEnd_ = true;
        return readAny;
      }
    }
  }

 private:
  static constexpr size_t kBufferSize = 1 << 16;

  bool fill() {
    std::cout.flush();
    while (true) {
      ssize_t got = ::read(STDIN_FILENO, buffer_.data(), buffer_.size());
      if (got > 0) {
        begin_ = 0;
        end_ = static_cast<size_t>(got);
        return true;
      }
      if (got < 0 && errno == EINTR) {
        continue;
      }
      return false;
    }
  }

  std::vector<char> buffer_ = std::vector<char>(kBufferSize);
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
};

}  // namespace

int main() {
  // Standard output goes through the shell's own 64 KiB buffer, flushed
  // before each read that may wait (LineReader) and when the run ends
  // (DBEngine::endRun, and this object's destruction at exit).
  static StdoutBuffer output;

  DBEngine engine;
  createSampleTables(engine);
  engine.getTableFromName("Food").display();
  engine.getTableFromName("MoarFood").display();

  LineReader input;
  LineParser parser;
  std::string line;
  while (true) {
    std::cout << "Enter DBMS Commands: ";
    if (!input.next(line)) {
      break;
    }
    parser.parse(line, engine);
  }
  std::cout.flush();
  return 0;
}
