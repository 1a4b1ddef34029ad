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
#include <string_view>

#include "shell/Completion.h"

namespace {

// Lines kept for recall; the oldest goes first.
constexpr int kHistorySize = 1000;

LineEditor* editorOf(EditLine* editor) {
  void* data = nullptr;
  el_get(editor, EL_CLIENTDATA, &data);
  return static_cast<LineEditor*>(data);
}

char* promptOf(EditLine* editor) {
  // The editor takes a char*, but only reads the prompt.
  return const_cast<char*>(editorOf(editor)->prompt().c_str());
}

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Tab: completes the word that ends at the cursor. One candidate: inserts its
// rest, and a blank when the cursor is at the end of the line, where a blank
// cannot split or join tokens. Several: inserts their common prefix, or lists
// them when it adds nothing. Inside a word: nothing, since an insertion
// there would change the word after the cursor.
unsigned char completeAtCursor(EditLine* editor, int /*key*/) {
  const LineInfo* line = el_line(editor);
  const bool atLineEnd = line->cursor == line->lastchar;
  if (!atLineEnd && !isSeparator(*line->cursor)) {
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

LineEditor::LineEditor(const DBEngine& engine, std::string prompt)
    : engine_(engine), prompt_(std::move(prompt)) {
  // The editor reads characters in the terminal's encoding; in the default
  // "C" locale it would drop every byte outside ASCII.
  std::setlocale(LC_CTYPE, "");
  // Messages of the editor go to standard output too, where all output goes.
  editor_ = el_init("dbshell", stdin, stdout, stdout);
  history_ = history_init();
  HistEvent event;
  history(history_, &event, H_SETSIZE, kHistorySize);
  el_set(editor_, EL_CLIENTDATA, static_cast<void*>(this));
  el_set(editor_, EL_EDITOR, "emacs");
  el_set(editor_, EL_PROMPT, &promptOf);
  el_set(editor_, EL_HIST, history, history_);
  el_set(editor_, EL_ADDFN, "dbshell-complete", "Complete the word at the cursor",
         &completeAtCursor);
  el_set(editor_, EL_BIND, "^I", "dbshell-complete", nullptr);
  // No el_source: no file of settings is read.
}

LineEditor::~LineEditor() {
  el_end(editor_);
  history_end(history_);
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
      if (line.find_first_not_of(" \t\n\v\f\r") != std::string::npos) {
        HistEvent event;
        history(history_, &event, H_ENTER, line.c_str());
      }
      return true;
    }
    if (count < 0 && readError == EINTR) {
      // Ctrl-C: the line typed so far is dropped; a fresh prompt below it.
      std::cout << "^C\n";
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
    : engine_(engine), prompt_(std::move(prompt)) {}

LineEditor::~LineEditor() = default;

bool LineEditor::next(std::string& line) {
  line.clear();
  return false;
}

#endif  // DBSHELL_HAVE_LIBEDIT
