#include "shell/KeyFilter.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char kEscape = '\x1b';

// The parameter and intermediate bytes of a control sequence.
bool continuesSequence(char c) { return c >= 0x20 && c <= 0x3f; }

// The bytes that end a control sequence. Any other byte cuts it short and
// is a key of its own.
bool endsSequence(char c) { return c >= 0x40 && c <= 0x7e; }

}  // namespace

KeyFilter::KeyFilter(std::vector<std::string> known) : known_(std::move(known)) {}

int KeyFilter::pull(const ByteSource& source, char& out) {
  if (readAhead_) {
    out = *readAhead_;
    readAhead_.reset();
    return 1;
  }
  return source(out);
}

int KeyFilter::next(const ByteSource& source, char& out) {
  if (pendingAt_ < pending_.size()) {
    out = pending_[pendingAt_++];
    return 1;
  }
  while (true) {
    char first = 0;
    int got = pull(source, first);
    if (got != 1 || first != kEscape) {
      out = first;
      return got;
    }
    char second = 0;
    got = pull(source, second);
    if (got != 1) {
      return got;
    }
    std::string sequence = {kEscape, second};
    if (second == '[') {
      // CSI: parameters and intermediates, then one final byte.
      char c = 0;
      do {
        got = pull(source, c);
        if (got != 1) {
          return got;
        }
        // A longer one is no key: it is read to its end and dropped.
        if (sequence.size() < kMaxSequence) {
          sequence += c;
        }
      } while (continuesSequence(c));
      if (!endsSequence(c)) {
        readAhead_ = c;
        continue;
      }
    } else if (second == 'O') {
      // SS3: one final byte.
      char c = 0;
      got = pull(source, c);
      if (got != 1) {
        return got;
      }
      if (!endsSequence(c)) {
        readAhead_ = c;
        continue;
      }
      sequence += c;
    } else {
      // Escape, then a key of its own: a meta key for the editor. A second
      // Escape may start a sequence, so it is looked at again.
      if (second == kEscape) {
        readAhead_ = second;
        sequence.pop_back();
      }
      pending_ = sequence.substr(1);
      pendingAt_ = 0;
      out = kEscape;
      return 1;
    }
    if (std::find(known_.begin(), known_.end(), sequence) != known_.end()) {
      pending_ = sequence.substr(1);
      pendingAt_ = 0;
      out = kEscape;
      return 1;
    }
    // A key the editor does not bind: nothing of it reaches the line.
  }
}
