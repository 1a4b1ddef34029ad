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
  while (true) {
    if (escapesPending_ > 0) {
      --escapesPending_;
      out = kEscape;
      return 1;
    }
    if (pendingAt_ < pending_.size()) {
      out = pending_[pendingAt_++];
      return 1;
    }
    const int got = readKey(source);
    if (got != 1) {
      return got;
    }
  }
}

int KeyFilter::readKey(const ByteSource& source) {
  pending_.clear();
  pendingAt_ = 0;
  char c = 0;
  int got = pull(source, c);
  if (got != 1) {
    return got;
  }
  if (c != kEscape) {
    pending_ = c;
    return 1;
  }
  // Escapes before the last one are meta prefixes of the key that follows,
  // kept or dropped with it; only their count is kept.
  size_t prefixes = 0;
  while ((got = pull(source, c)) == 1 && c == kEscape) {
    ++prefixes;
  }
  if (got != 1) {
    pending_.clear();
    return got;
  }
  std::string sequence = {kEscape, c};
  if (c == '[') {
    // CSI: parameters and intermediates, then one final byte.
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
      return 1;
    }
  } else if (c == 'O') {
    // SS3: one final byte.
    got = pull(source, c);
    if (got != 1) {
      return got;
    }
    if (!endsSequence(c)) {
      readAhead_ = c;
      return 1;
    }
    sequence += c;
  } else {
    // Escape, then a key of its own: a meta key for the editor.
    pending_ = std::move(sequence);
    escapesPending_ = prefixes;
    return 1;
  }
  if (std::find(known_.begin(), known_.end(), sequence) != known_.end()) {
    pending_ = std::move(sequence);
    escapesPending_ = prefixes;
  }
  // Otherwise a key the editor does not bind: nothing of it reaches the line.
  return 1;
}
