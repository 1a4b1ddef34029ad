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
// sequences in `known` and Escape followed by another key pass unchanged;
// Escapes in front of a dropped sequence go with it.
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

  // Reads one byte, the one read ahead first.
  int pull(const ByteSource& source, char& out);
  // Reads the next key and sets what of it goes to the editor: nothing when
  // it is dropped. Returns 1, or what `source` returned.
  int readKey(const ByteSource& source);

  std::vector<std::string> known_;
  // What goes to the editor of the key read last, handed out one byte at a
  // time: Escapes as a count (a run of them may be long), then the key.
  size_t escapesPending_ = 0;
  std::string pending_;
  size_t pendingAt_ = 0;
  // A byte read ahead that starts the next key.
  std::optional<char> readAhead_;
};
