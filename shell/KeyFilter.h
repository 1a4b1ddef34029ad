#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Stands between the terminal and the line editor and drops the escape
// sequence of every key that the editor does not bind (function keys, Page
// Up, Insert, modified arrows ...), so that no part of such a sequence is
// ever inserted into the line. Bytes outside escape sequences, the
// sequences in `known` and Escape followed by another key pass unchanged.
class KeyFilter {
 public:
  // Reads one byte into its argument, as read(2) does: 1, 0 at the end, -1 on an error.
  using ByteSource = std::function<int(char&)>;

  explicit KeyFilter(std::vector<std::string> known);

  // Sets `out` to the next byte for the editor. Returns 1, or what `source`
  // returned at the end (0) or on an error (-1); a sequence cut off by
  // either is dropped.
  int next(const ByteSource& source, char& out);

 private:
  // A control sequence longer than this is no key of the editor's.
  static constexpr size_t kMaxSequence = 32;

  int pull(const ByteSource& source, char& out);

  std::vector<std::string> known_;
  // The bytes of a known sequence after its Escape, handed out one by one.
  std::string pending_;
  size_t pendingAt_ = 0;
  // A byte read ahead that starts the next key.
  std::optional<char> readAhead_;
};
