#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads standard input line by line through its own buffer, so that standard
// output is flushed exactly before a read that may wait, and not per line.
// A read error ends the input and is kept for the caller to report; an
// input left non-blocking (EAGAIN) is waited for, not an error.
class LineReader {
 public:
  // `interrupted` is asked after a read that a signal interrupted; when it
  // returns true (Ctrl-C at a terminal), the line read so far is dropped and
  // the reading goes on. Empty: the reading goes on at once.
  explicit LineReader(std::function<bool()> interrupted = {})
      : interrupted_(std::move(interrupted)) {}

  // Reads the next line, without its "\n", into `line`: a view of the
  // reader's buffer, or of a copy for a line that two reads brought, good
  // until the next call. Returns false at end of input or on a read error.
  // A last line without "\n" still counts; a line cut short by a read error
  // does not, and `line` is left empty. A line too long for the memory
  // left: skips the rest of it, empties `line` and throws std::bad_alloc.
  bool next(std::string_view& line);
  // The errno of the read that failed (EIO, EISDIR...); 0 while none has.
  int error() const { return error_; }

 private:
  static constexpr size_t kBufferSize = 1 << 16;

  // Flushes standard output, then reads once; false at end or on an error,
  // which it keeps in error_.
  bool fill();
  // Reads past the next "\n", allocating nothing; false at the end.
  bool skipLine();

  std::vector<char> buffer_ = std::vector<char>(kBufferSize);
  size_t begin_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  int error_ = 0;
  std::function<bool()> interrupted_;
  // The line read so far is to be dropped.
  bool dropLine_ = false;
  // The bytes of a line that did not come in one read.
  std::string carry_;
};
