#include "shell/KeyFilter.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char kEscape = '\x1b';

// The markers a terminal sends around pasted text once bracketed paste is on.
constexpr const char* kPasteStart = "\x1b[200~";
constexpr const char* kPasteEnd = "\x1b[201~";

// A control sequence is parameter bytes, then intermediate bytes, then one
// final byte. Any other byte cuts it short and is a key of its own.
bool isParameter(char c) { return c >= 0x30 && c <= 0x3f; }
bool isIntermediate(char c) { return c >= 0x20 && c <= 0x2f; }
bool isFinal(char c) { return c >= 0x40 && c <= 0x7e; }

// rxvt ends its Shift keys with this byte straight after the parameters
// ("ESC [ 7 $", Shift-Home), where it would otherwise be an intermediate.
constexpr char kRxvtShift = '$';

bool isControl(char c) { return (c >= 0 && c < 0x20) || c == 0x7f; }

}  // namespace

std::vector<std::string> boundSequences() {
  std::vector<std::string> sequences;
  for (const KeyBinding& binding : kKeyBindings) {
    sequences.emplace_back(binding.sequence);
  }
  return sequences;
}

KeyFilter::KeyFilter(std::vector<std::string> known, char quote)
    : known_(std::move(known)), quote_(quote) {}

void KeyFilter::dropPaste(bool orNext) {
  dropping_ = pasting_ || orNext;
  if (dropping_) {
    pending_.clear();
    pendingAt_ = 0;
    escapesPending_ = 0;
  }
}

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
    const bool wasPasting = pasting_;
    const int got = readKey(source);
    insideKey_ = false;
    if (got != 1) {
      return got;
    }
    if (dropping_ && !wasPasting && !pasting_) {
      dropping_ = false;  // A key, not a paste: it goes on.
    } else if (dropping_) {
      // Nothing of the paste goes on; its end marker ends the dropping.
      dropping_ = pasting_;
      pending_.clear();
      escapesPending_ = 0;
    }
  }
}

int KeyFilter::readSequence(const ByteSource& source, std::string& sequence) {
  char c = 0;
  int got = pull(source, c);
  if (got != 1) {
    return got;
  }
  if (sequence[1] == '[' && c == '[') {
    // The Linux console's function keys: "ESC [ [" and one letter.
    sequence += c;
    got = pull(source, c);
    if (got != 1) {
      return got;
    }
  } else {
    // Parameters (also after "ESC O", as old function keys with a modifier
    // send them), then intermediates; a longer sequence than any key is
    // read to its end all the same, and dropped.
    const auto append = [&](char byte) {
      if (sequence.size() < kMaxSequence) {
        sequence += byte;
      }
    };
    bool parameters = false;
    while (isParameter(c)) {
      append(c);
      parameters = true;
      if ((got = pull(source, c)) != 1) {
        return got;
      }
    }
    if (parameters && c == kRxvtShift) {
      append(c);
      return 1;
    }
    while (isIntermediate(c)) {
      append(c);
      if ((got = pull(source, c)) != 1) {
        return got;
      }
    }
  }
  if (!isFinal(c)) {
    readAhead_ = c;
    sequence.clear();
    return 1;
  }
  if (sequence.size() < kMaxSequence) {
    sequence += c;
  }
  return 1;
}

int KeyFilter::readQuoted(const ByteSource& source) {
  char quoted = 0;
  const int got = pull(source, quoted);
  if (got != 1) {
    return got;
  }
  if (quoted == '\r' || quoted == '\n') {
    return 1;  // A line end never stands inside a line: nothing.
  }
  pending_ = quote_;
  if (quoted == kEscape || quoted == '\0') {
    // The key the editor takes as it is comes after what the filter makes
    // of these.
    readAhead_ = quoted;
  } else {
    pending_ += quoted;
  }
  return 1;
}

int KeyFilter::readKey(const ByteSource& source) {
  pending_.clear();
  pendingAt_ = 0;
  escapesPending_ = 0;
  char c = 0;
  int got = pull(source, c);
  if (got != 1) {
    return got;
  }
  insideKey_ = true;
  if (c == '\0') {
    return 1;  // Ctrl-Space, or a NUL in pasted text: nothing.
  }
  if (c == quote_ && !pasting_) {
    return readQuoted(source);
  }
  if (c != kEscape) {
    if (pasting_ && isControl(c) && c != '\r' && c != '\n') {
      pending_ = {quote_, c};
    } else {
      pending_ = c;
    }
    return 1;
  }
  // Escapes before the last one are prefixes of the key that follows, kept
  // or dropped with it; only their count is kept.
  size_t prefixes = 0;
  while ((got = pull(source, c)) == 1 && c == kEscape) {
    ++prefixes;
  }
  if (got != 1) {
    return got;
  }
  const size_t searchEscape = searching_ ? 1 : 0;
  std::string sequence = {kEscape, c};
  if (c != '[' && c != 'O') {
    if (c == '\0') {
      return 1;  // Alt with Ctrl-Space: nothing either.
    }
    if (pasting_) {
      // Escapes in pasted text go; the byte after them is text.
      readAhead_ = c;
      return 1;
    }
    // Escape, then a key of its own: a meta key for the editor.
    pending_ = std::move(sequence);
    escapesPending_ = prefixes + searchEscape;
    return 1;
  }
  got = readSequence(source, sequence);
  if (got != 1 || sequence.empty()) {
    return got;
  }
  if (sequence == kPasteStart || sequence == kPasteEnd) {
    pasting_ = sequence == kPasteStart;
    return 1;
  }
  if (pasting_) {
    return 1;
  }
  const std::string whole = std::string(prefixes, kEscape) + sequence;
  if (std::find(known_.begin(), known_.end(), whole) != known_.end()) {
    pending_ = std::move(sequence);
    escapesPending_ = prefixes + searchEscape;
  }
  // Otherwise a key the editor does not bind: nothing of it reaches the line.
  return 1;
}
