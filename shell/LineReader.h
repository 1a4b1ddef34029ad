#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Reads standard input line by line through its own buffer, so that standard
// output is flushed exactly before a read that may wait, and not per line.
class LineReader {
 public:
  // Reads the next line, without its "\n", into `line`. Returns false at end
  // of input or on a read error. A last line without "\n" still counts.
  // A line too long for the memory left: skips the rest of it, empties
  // `line` and throws std::bad_alloc.
  bool next(std::string& line);

 private:
  static constexpr size_t kBufferSize = 1 << 16;

  // Flushes standard output, then reads once; false at end or on an error.
  bool fill();
  // Reads past the next "\n", allocating nothing; false at the end.
  bool skipLine();

  std::vector<char> buffer_ = std::vector<char>(kBufferSize);
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
};
