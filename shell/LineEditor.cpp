#include "shell/LineEditor.h"

#include <unistd.h>

#include <iostream>
#include <utility>

#ifdef DBSHELL_HAVE_LIBEDIT

#include <histedit.h>
#include <signal.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "language/TokenViews.h"
#include "shell/Completion.h"

namespace {

// Lines kept for recall; the oldest goes first.
constexpr int kHistorySize = 1000;

// The escape sequences of the keys the editor acts on, as the common
// terminals send them, with what each does. Every other sequence is dropped
// before the editor sees it (KeyFilter).
struct KeyBinding {
  const char* sequence;
  const char* function;
};
constexpr KeyBinding kKeyBindings[] = {
    {"\x1b[A", "ed-prev-history"},
    {"\x1bOA", "ed-prev-history"},
    {"\x1b[B", "ed-next-history"},
    {"\x1bOB", "ed-next-history"},
    {"\x1b[C", "ed-next-char"},
    {"\x1bOC", "ed-next-char"},
    {"\x1b[D", "ed-prev-char"},
    {"\x1bOD", "ed-prev-char"},
    {"\x1b[H", "ed-move-to-beg"},
    {"\x1bOH", "ed-move-to-beg"},
    {"\x1b[1~", "ed-move-to-beg"},
    {"\x1b[7~", "ed-move-to-beg"},
    {"\x1b[F", "ed-move-to-end"},
    {"\x1bOF", "ed-move-to-end"},
    {"\x1b[4~", "ed-move-to-end"},
    {"\x1b[8~", "ed-move-to-end"},
    {"\x1b[3~", "ed-delete-next-char"},
    // Ctrl and Alt with the left and right arrows move by words.
    {"\x1b[1;5D", "ed-prev-word"},
    {"\x1b[1;3D", "ed-prev-word"},
    {"\x1b[1;5C", "em-next-word"},
    {"\x1b[1;3C", "em-next-word"},
    // Escape x would open the editor's own command line, which takes
    // commands of the editor's configuration language; it does nothing here.
    {"\x1bx", "ed-unassigned"},
    {"\x1bX", "ed-unassigned"},
};

std::vector<std::string> boundSequences() {
  std::vector<std::string> sequences;
  for (const KeyBinding& binding : kKeyBindings) {
    sequences.emplace_back(binding.sequence);
  }
  return sequences;
}

int readTerminalByte(char& byte) {
  const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
  return got == 1 ? 1 : (got == 0 ? 0 : -1);
}

LineEditor* editorOf(EditLine* editor) {
  void* data = nullptr;
  el_get(editor, EL_CLIENTDATA, &data);
  return static_cast<LineEditor*>(data);
}

char* promptOf(EditLine* editor) {
  // The editor takes a char*, but only reads the prompt.
  return const_cast<char*>(editorOf(editor)->prompt().c_str());
}

// Tab: completes the word that ends at the cursor. One candidate: inserts its
// rest, and a blank when the cursor is at the end of the line, where a blank
// cannot split or join tokens. Several: inserts their common prefix, or lists
// them when it adds nothing. Inside a word: nothing, since an insertion
// there would change the word after the cursor.
unsigned char completeAtCursor(EditLine* editor, int /*key*/) {
  const LineInfo* line = el_line(editor);
  const bool atLineEnd = line->cursor == line->lastchar;
  if (!atLineEnd && !isTokenBlank(*line->cursor)) {
    return CC_ERROR;
  }
  const std::string_view before(line->buffer, static_cast<size_t>(line->cursor - line->buffer));
  const Completions found = completeWord(before, editorOf(editor)->engine());
  if (found.words.empty()) {
    return CC_ERROR;
  }
  std::string insertion = commonPrefix(found.words).substr(found.word.size());
  if (found.words.size() == 1 && atLineEnd) {
    insertion += ' ';
  }
  if (!insertion.empty()) {
    return el_insertstr(editor, insertion.c_str()) == 0 ? CC_REFRESH : CC_ERROR;
  }
  if (found.words.size() == 1) {
    return CC_NORM;
  }
  std::string listing = "\n";
  for (const std::string& word : found.words) {
    listing += word;
    listing += "  ";
  }
  listing += "\n";
  std::fputs(listing.c_str(), stdout);
  std::fflush(stdout);
  return CC_REDISPLAY;
}

// Does nothing: installed for SIGINT while a line is read, it makes the
// editor's read fail with EINTR, which discards the line.
void interruptRead(int /*signal*/) {}

}  // namespace

bool LineEditor::usable() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

int LineEditor::readCharacter(EditLine* editor, wchar_t* out) {
  LineEditor* self = editorOf(editor);
  while (true) {
    char byte = 0;
    const int got = self->keys_.next(&readTerminalByte, byte);
    if (got != 1) {
      self->decoding_ = std::mbstate_t{};
      return got;
    }
    const size_t decoded = std::mbrtowc(out, &byte, 1, &self->decoding_);
    if (decoded == static_cast<size_t>(-2)) {
      continue;  // A character of several bytes, not complete yet.
    }
    if (decoded == static_cast<size_t>(-1)) {
      // Not a character of the locale's encoding: the editor could not hold it.
      self->decoding_ = std::mbstate_t{};
      continue;
    }
    return 1;
  }
}

LineEditor::LineEditor(const DBEngine& engine, std::string prompt)
    : engine_(engine), prompt_(std::move(prompt)), keys_(boundSequences()) {
  // The editor works on characters in the locale's encoding. The "C" locale
  // knows no byte outside ASCII, so there UTF-8, what terminals send, is
  // taken instead; the shell's own processing does not use the locale.
  const char* locale = std::setlocale(LC_CTYPE, "");
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  // Messages of the editor (an unknown terminal type) go to standard output
  // too, where all output goes, after what the shell printed before.
  std::cout.flush();
  editor_ = el_init("dbshell", stdin, stdout, stdout);
  history_ = history_init();
  HistEvent event;
  history(history_, &event, H_SETSIZE, kHistorySize);
  el_set(editor_, EL_CLIENTDATA, static_cast<void*>(this));
  el_set(editor_, EL_EDITOR, "emacs");
  el_set(editor_, EL_PROMPT, &promptOf);
  el_set(editor_, EL_HIST, history, history_);
  // The wide form keeps the two names as given; the narrow one copies them
  // and never frees the copies.
  el_wset(editor_, EL_ADDFN, L"dbshell-complete", L"Complete the word at the cursor",
          &completeAtCursor);
  el_set(editor_, EL_BIND, "^I", "dbshell-complete", nullptr);
  for (const KeyBinding& binding : kKeyBindings) {
    el_set(editor_, EL_BIND, binding.sequence, binding.function, nullptr);
  }
  el_set(editor_, EL_GETCFN, &LineEditor::readCharacter);
  // No el_source: no file of settings is read.
}

LineEditor::~LineEditor() {
  el_end(editor_);
  history_end(history_);
}

std::string LineEditor::restOfLine() const {
  // Writing the characters after the cursor again, over themselves, takes
  // the cursor to the end of the line, wrapped or not. The editor shows a
  // control character as two, so a line holding one is left as it is.
  const LineInfo* shown = el_line(editor_);
  std::string rest(shown->cursor, static_cast<size_t>(shown->lastchar - shown->cursor));
  for (const char c : rest) {
    if ((c >= 0 && c < 0x20) || c == 0x7f) {
      return "";
    }
  }
  return rest;
}

bool LineEditor::next(std::string& line) {
  std::cout.flush();
  while (true) {
    // SIGINT interrupts the read (no SA_RESTART) while a line is typed, and
    // gets its previous disposition back before the line runs.
    struct sigaction interrupt {};
    interrupt.sa_handler = &interruptRead;
    sigemptyset(&interrupt.sa_mask);
    interrupt.sa_flags = 0;
    struct sigaction previous {};
    sigaction(SIGINT, &interrupt, &previous);
    int count = 0;
    errno = 0;
    const char* read = el_gets(editor_, &count);
    const int readError = errno;
    sigaction(SIGINT, &previous, nullptr);

    if (read != nullptr && count > 0) {
      line.assign(read, static_cast<size_t>(count));
      if (line.back() == '\n') {
        line.pop_back();
      }
      if (line.find_first_not_of(kTokenBlanks) != std::string::npos) {
        HistEvent event;
        history(history_, &event, H_ENTER, line.c_str());
      }
      return true;
    }
    if (count < 0 && readError == EINTR) {
      // Ctrl-C: the line typed so far is dropped; a fresh prompt below it.
      std::cout << restOfLine() << "^C\n";
      std::cout.flush();
      continue;
    }
    // Ctrl-D on an empty line (the editor shows "^D"), the end of input, or a
    // read error: the shell's own prompt goes on the next line.
    std::cout << "\n";
    std::cout.flush();
    return false;
  }
}

#else  // !DBSHELL_HAVE_LIBEDIT

// Built without the editor: the shell always reads as from a pipe.
bool LineEditor::usable() { return false; }

LineEditor::LineEditor(const DBEngine& engine, std::string prompt)
    : engine_(engine), prompt_(std::move(prompt)), keys_({}) {}

LineEditor::~LineEditor() = default;

bool LineEditor::next(std::string& line) {
  line.clear();
  return false;
}

#endif  // DBSHELL_HAVE_LIBEDIT
