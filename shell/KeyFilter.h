#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The escape sequences of the keys the editor acts on, as the common
// terminals send them, with what each does. Every other sequence is dropped
// before the editor sees it (KeyFilter).
struct KeyBinding {
  const char* sequence;
  const char* function;
};
inline constexpr KeyBinding kKeyBindings[] = {
    {"\x1b[A", "ed-prev-history"},
    {"\x1bOA", "ed-prev-history"},
    {"\x1b[B", "ed-next-history"},
    {"\x1bOB", "ed-next-history"},
    // Left and Right are the shell's own, which step over combining marks.
    {"\x1b[C", "dbshell-next-char"},
    {"\x1bOC", "dbshell-next-char"},
    {"\x1b[D", "dbshell-prev-char"},
    {"\x1bOD", "dbshell-prev-char"},
    {"\x1b[H", "ed-move-to-beg"},
    {"\x1bOH", "ed-move-to-beg"},
    {"\x1b[1~", "ed-move-to-beg"},
    {"\x1b[7~", "ed-move-to-beg"},
    {"\x1b[F", "ed-move-to-end"},
    {"\x1bOF", "ed-move-to-end"},
    {"\x1b[4~", "ed-move-to-end"},
    {"\x1b[8~", "ed-move-to-end"},
    {"\x1b[3~", "ed-delete-next-char"},
    // Ctrl and Alt with the left and right arrows move by words; rxvt sends
    // Ctrl with an arrow as "ESC O d", and rxvt and PuTTY send Alt as an
    // Escape in front of the arrow.
    {"\x1b[1;5D", "ed-prev-word"},
    {"\x1b[1;3D", "ed-prev-word"},
    {"\x1bOd", "ed-prev-word"},
    {"\x1b\x1b[D", "ed-prev-word"},
    {"\x1b\x1bOD", "ed-prev-word"},
    {"\x1b\x1b[1;5D", "ed-prev-word"},
    {"\x1b[1;5C", "em-next-word"},
    {"\x1b[1;3C", "em-next-word"},
    {"\x1bOc", "em-next-word"},
    {"\x1b\x1b[C", "em-next-word"},
    {"\x1b\x1bOC", "em-next-word"},
    {"\x1b\x1b[1;5C", "em-next-word"},
    // Escape x would open the editor's own command line, which takes
    // commands of the editor's configuration language; it does nothing here.
    {"\x1bx", "ed-unassigned"},
    {"\x1bX", "ed-unassigned"},
};

// The sequences of kKeyBindings, for the filter to let through.
std::vector<std::string> boundSequences();

// Stands between the terminal and the line editor and drops the escape
// sequence of every key that the editor does not bind (function keys, Page
// Up, Insert, modified arrows ...), so that no part of such a sequence is
// ever inserted into the line. A sequence is read by its grammar: after
// "ESC [" or "ESC O", parameter bytes, intermediate bytes and one final
// byte; rxvt's "$" after the parameters (its Shift keys) ends one too, and
// the Linux console's "ESC [ [" takes one letter. Bytes outside escape sequences, the
// sequences in `known` and Escape followed by another key pass unchanged;
// Escapes in front of a sequence are part of it (Alt with an arrow, as some
// terminals send it), and pass or go with it. A NUL (Ctrl-Space) is dropped.
// Between the start and end markers of a bracketed paste every byte is
// text: a control byte other than a line end goes behind `quote`, the byte
// that makes the editor insert the next one as it is, and escape sequences
// are dropped. A typed quote followed by a line end is dropped with it, so
// that no line end ever stands inside a line.
class KeyFilter {
 public:
  // Reads one byte into its argument, as read(2) does: 1, 0 at the end, -1 on an error.
  using ByteSource = std::function<int(char&)>;

  // Ctrl-V, the editor's key for inserting the next byte as it is.
  static constexpr char kQuote = '\x16';

  explicit KeyFilter(std::vector<std::string> known, char quote = kQuote);

  // Sets `out` to the next byte for the editor. Returns 1, or what `source`
  // returned at the end (0) or on an error (-1); a sequence cut off by
  // either is dropped.
  int next(const ByteSource& source, char& out);

  // While set, every key led by an Escape that is handed on gets one more
  // Escape in front. The editor's history search ends at an Escape and then
  // reads the key that follows as a key of its own.
  void setSearching(bool searching) { searching_ = searching; }

  // True between the start and the end marker of a bracketed paste.
  bool pasting() const { return pasting_; }
  // Drops every byte of the paste under way up to its end marker, the
  // marker included (the rest of a paste cut short by Ctrl-C). With
  // `orNext`, a paste that starts with the next key goes too (its bytes came
  // before the Ctrl-C was acted on); a key of another kind stops that.
  void dropPaste(bool orNext);
  // True while a key is being read: the source has given some of its bytes.
  bool insideKey() const { return insideKey_; }
  // Ends the paste under way as if its end marker had come: for a paste
  // whose marker never comes.
  void endPaste() {
    pasting_ = false;
    dropping_ = false;
  }

 private:
  // A control sequence longer than this is no key of the editor's.
  static constexpr size_t kMaxSequence = 32;

  // Reads one byte, the one read ahead first.
  int pull(const ByteSource& source, char& out);
  // Reads the next key and sets what of it goes to the editor: nothing when
  // it is dropped. Returns 1, or what `source` returned.
  int readKey(const ByteSource& source);
  // Reads the key after the quote byte, typed: a line end goes with the
  // quote as nothing; any other key follows the quote. Returns 1, or what
  // `source` returned.
  int readQuoted(const ByteSource& source);
  // Reads the rest of a control sequence that `sequence` ("ESC [" or
  // "ESC O") opens and appends it. Returns 1, or what `source` returned;
  // leaves `sequence` empty when a byte that cannot stand in it cut it short
  // (that byte is read ahead).
  int readSequence(const ByteSource& source, std::string& sequence);

  std::vector<std::string> known_;
  char quote_;
  bool searching_ = false;
  bool pasting_ = false;
  bool dropping_ = false;
  bool insideKey_ = false;
  // What goes to the editor of the key read last, handed out one byte at a
  // time: Escapes as a count (a run of them may be long), then the key.
  size_t escapesPending_ = 0;
  std::string pending_;
  size_t pendingAt_ = 0;
  // A byte read ahead that starts the next key.
  std::optional<char> readAhead_;
};
