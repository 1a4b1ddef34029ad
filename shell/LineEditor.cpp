#include "shell/LineEditor.h"

#include <unistd.h>

#include <iostream>
#include <utility>

#ifdef DBSHELL_HAVE_LIBEDIT

#include <histedit.h>
#include <poll.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <string_view>
#include <vector>

#include "engine/SignalOwner.h"
#include "language/TokenViews.h"
#include "shell/Completion.h"
#include "shell/ScreenGeometry.h"

using dbshell::internal::isTokenBlank;
using dbshell::internal::kTokenBlanks;
using dbshell::internal::SignalOwner;

namespace {

// Lines kept for recall; the oldest goes first.
constexpr int kHistorySize = 100000;

// A byte that is no character of the locale stands in the editor's line as
// this code point plus the byte: a lone low surrogate, which no decoder
// yields, so the byte comes back out as it went in.
constexpr wchar_t kRawByte = 0xdc00;

// Ctrl-C, when it comes as a byte rather than as SIGINT.
constexpr char kInterruptKey = '\x03';

// Bracketed paste: the terminal marks pasted text while it is on.
constexpr const char* kPasteOn = "\x1b[?2004h";
constexpr const char* kPasteOff = "\x1b[?2004l";

// The editor's incremental search shows its prompt on a row of its own
// after the line, as part of the line: the direction, then ":" (or "?" when
// nothing matches) and the text searched for.
constexpr const wchar_t* kSearchPrompts[] = {L"\nbck:", L"\nbck?", L"\nfwd:", L"\nfwd?"};
// The search text is shorter than this, with its prompt.
constexpr size_t kSearchTail = 1100;

LineEditor* editorOf(EditLine* editor) {
  void* data = nullptr;
  el_get(editor, EL_CLIENTDATA, &data);
  return static_cast<LineEditor*>(data);
}

char* promptOf(EditLine* editor) {
  // The editor takes a char*, but only reads the prompt.
  return const_cast<char*>(editorOf(editor)->prompt().c_str());
}

// A character of the wide line is a token blank when it is one of the
// language's blanks, all of which are ASCII.
bool isSeparator(wchar_t c) { return c >= 0 && c < 0x80 && isTokenBlank(static_cast<char>(c)); }

int terminalWidth(EditLine* editor) {
  int columns = 0;
  el_get(editor, EL_GETTC, "co", &columns);
  return columns > 1 ? columns : 80;
}

int terminalHeight(EditLine* editor) {
  int lines = 0;
  el_get(editor, EL_GETTC, "li", &lines);
  return lines > 1 ? lines : 24;
}

// Whether the terminal has every capability the editor's drawing needs.
bool canDraw(EditLine* editor) {
  for (const char* capability : {"up", "nd", "ce", "cd"}) {
    char* sequence = nullptr;
    if (el_get(editor, EL_GETTC, capability, &sequence) != 0 || sequence == nullptr ||
        *sequence == '\0') {
      return false;
    }
  }
  return true;
}

// The line's text from its start to `to`.
std::wstring_view textBefore(const LineInfoW* line, const wchar_t* to) {
  return {line->buffer, static_cast<size_t>(to - line->buffer)};
}

// Whether a byte of the terminal can be read without waiting.
bool terminalReady() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) == 1;
}

// The marker a terminal sends at the end of pasted text.
constexpr std::string_view kPasteEndMarker = "\x1b[201~";

// A paste under way ends when no byte of it has come for this long.
constexpr timespec kPasteSilence = {1, 0};

// The bytes of the editor's characters, raw bytes as they came.
std::string toBytes(const wchar_t* from, const wchar_t* to) {
  std::string bytes;
  std::mbstate_t state{};
  char encoded[MB_LEN_MAX];
  for (const wchar_t* c = from; c < to; ++c) {
    if (*c >= kRawByte && *c <= kRawByte + 0xff) {
      bytes += static_cast<char>(*c - kRawByte);
      continue;
    }
    const size_t length = std::wcrtomb(encoded, *c, &state);
    if (length != static_cast<size_t>(-1)) {
      bytes.append(encoded, length);
    } else {
      state = std::mbstate_t{};
    }
  }
  return bytes;
}

// The characters of `bytes` for the editor: each byte that starts no
// character of the locale stands as a raw byte.
std::wstring toCharacters(std::string_view bytes) {
  std::wstring characters;
  while (!bytes.empty()) {
    std::mbstate_t state{};
    wchar_t c = 0;
    size_t length = std::mbrtowc(&c, bytes.data(), bytes.size(), &state);
    if (length == 0) {
      length = 1;
    } else if (length > bytes.size()) {
      c = static_cast<wchar_t>(kRawByte + static_cast<unsigned char>(bytes.front()));
      length = 1;
    }
    characters += c;
    bytes.remove_prefix(length);
  }
  return characters;
}

// Tab: completes the word that ends at the cursor. One candidate: inserts its
// rest, and a blank when the cursor is at the end of the line, where a blank
// cannot split or join tokens. Several: inserts their common prefix, or lists
// them when it adds nothing. Inside a word: nothing, since an insertion
// there would change the word after the cursor.
unsigned char completeAtCursor(EditLine* editor, int /*key*/) {
  LineEditor* self = editorOf(editor);
  const LineInfoW* line = el_wline(editor);
  const bool atLineEnd = line->cursor == line->lastchar;
  if (!atLineEnd && !isSeparator(*line->cursor)) {
    return CC_ERROR;
  }
  const std::string before = toBytes(line->buffer, line->cursor);
  const Completions found = completeWord(before, self->engine());
  if (found.words.empty()) {
    return CC_ERROR;
  }
  std::string insertion = commonPrefix(found.words).substr(found.word.size());
  if (found.words.size() == 1 && atLineEnd) {
    insertion += ' ';
  }
  if (!insertion.empty()) {
    const std::wstring characters = toCharacters(insertion);
    self->inserting(characters);
    return el_winsertstr(editor, characters.c_str()) == 0 ? CC_REFRESH : CC_ERROR;
  }
  if (found.words.size() == 1) {
    return CC_NORM;
  }
  // After Ctrl-C at the question the editor's read ends, and next() drops
  // the line.
  if (!self->listBelowLine(found.words)) {
    return CC_EOF;
  }
  // The prompt and the line again, below the listing, from where the cursor
  // is now.
  self->drawHere();
  return CC_NORM;
}

// Ctrl-L: the screen cleared, the prompt and the whole line drawn at its top.
unsigned char clearScreen(EditLine* editor, int /*key*/) {
  editorOf(editor)->clearScreenAndDraw();
  return CC_NORM;
}

bool isWordBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// Ctrl-W: deletes the word before the cursor and the blanks after it, words
// being parted by blanks only.
unsigned char ruboutWord(EditLine* editor, int /*key*/) {
  const LineInfoW* line = el_wline(editor);
  const wchar_t* from = line->cursor;
  while (from > line->buffer && isWordBlank(from[-1])) {
    --from;
  }
  while (from > line->buffer && !isWordBlank(from[-1])) {
    --from;
  }
  if (from == line->cursor) {
    return CC_ERROR;
  }
  el_wdeletestr(editor, static_cast<int>(line->cursor - from));
  return CC_REFRESH;
}

// Left and Right: the cursor steps over a character and the marks that
// take no cell after it (combining marks) as one.
unsigned char previousCharacter(EditLine* editor, int /*key*/) {
  const LineInfoW* line = el_wline(editor);
  const wchar_t* to = line->cursor;
  if (to == line->buffer) {
    return CC_ERROR;
  }
  --to;
  while (to > line->buffer && takesNoCell(*to)) {
    --to;
  }
  el_cursor(editor, static_cast<int>(to - line->cursor));
  return CC_CURSOR;
}

unsigned char nextCharacter(EditLine* editor, int /*key*/) {
  const LineInfoW* line = el_wline(editor);
  const wchar_t* to = line->cursor;
  if (to == line->lastchar) {
    return CC_ERROR;
  }
  ++to;
  while (to < line->lastchar && takesNoCell(*to)) {
    ++to;
  }
  el_cursor(editor, static_cast<int>(to - line->cursor));
  return CC_CURSOR;
}

}  // namespace

bool LineEditor::keyWaiting() const { return inputAt_ < inputEnd_ || terminalReady(); }

void LineEditor::pasteModeOn() {
  emit(kPasteOn);
  dbshell::internal::ending::setModesOff(kPasteOff);
}

void LineEditor::pasteModeOff() {
  emit(kPasteOff);
  dbshell::internal::ending::setModesOff(nullptr);
}

void LineEditor::settingsAsFound() {
  if (dbshell::internal::ending::terminalKept()) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &dbshell::internal::ending::terminalFound());
  }
}

void LineEditor::dropWaitingInput() {
  const std::string_view buffered(input_.data() + inputAt_, inputEnd_ - inputAt_);
  const bool open = dbshell::internal::ending::pasteOpenAfter(buffered, keys_.pasting());
  inputAt_ = inputEnd_ = 0;
  dbshell::internal::ending::dropWaitingInput(STDIN_FILENO, open);
  keys_.endPaste();
  undecoded_.clear();
  // A key whose first bytes the filter holds lost the rest.
  keyCut_ = keys_.insideKey();
}

void LineEditor::clearScreenAndDraw() {
  flushDrawing();
  el_resize(editor_);
  emit("\x1b[H\x1b[2J");
  drawAfresh();
}

bool LineEditor::usable() {
  const char* type = std::getenv("TERM");
  return isatty(STDIN_FILENO) == 1 && type != nullptr && *type != '\0' &&
         std::strcmp(type, "dumb") != 0;
}

void LineEditor::emit(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), terminal_);
  std::fflush(terminal_);
}

ssize_t LineEditor::collectDrawing(void* self, const char* bytes, size_t size) {
  static_cast<LineEditor*>(self)->drawn_.append(bytes, size);
  return static_cast<ssize_t>(size);
}

std::pair<ScreenPlace, ScreenPlace> LineEditor::shownPlaces() const {
  const int width = terminalWidth(editor_);
  if (ownDrawing_) {
    const std::wstring_view text = ownLine_;
    return {placeAfter(promptCells(), text.substr(0, std::min(ownCursor_, text.size())), width),
            placeAfter(promptCells(), text, width)};
  }
  const LineInfoW* line = el_wline(editor_);
  return {placeAfter(promptCells(), textBefore(line, line->cursor), width),
          placeAfter(promptCells(), textBefore(line, line->lastchar), width)};
}

bool LineEditor::lineFits() const {
  const LineInfoW* line = el_wline(editor_);
  return placeAfter(promptCells(), textBefore(line, line->lastchar), terminalWidth(editor_)).row <
         terminalHeight(editor_);
}

void LineEditor::inserting(std::wstring_view text) {
  if (ownWanted_ || std::none_of(text.begin(), text.end(), takesNoCell)) {
    return;
  }
  ownWanted_ = true;
  if (ownDrawing_ || !lineFits()) {
    return;
  }
  // The screen shows what the editor drew so far, rightly: from here on the
  // line is drawn here, from where the cursor stands now.
  std::fflush(editorOut_);
  emit(drawn_);
  drawn_.clear();
  const LineInfoW* line = el_wline(editor_);
  ownLine_.assign(textBefore(line, line->lastchar));
  ownCursor_ = static_cast<size_t>(line->cursor - line->buffer);
  ownDrawing_ = true;
}

void LineEditor::flushDrawing() {
  std::fflush(editorOut_);
  if (!ownDrawing_ && !drawn_.empty()) {
    emit(drawn_);
    drawn_.clear();
  }
}

void LineEditor::showDrawing(bool evenBeforeKeys) {
  std::fflush(editorOut_);
  if (!ownDrawing_) {
    // A paste's keys are drawn together, before the next wait for a key,
    // not a write each.
    if (!evenBeforeKeys && keyWaiting()) {
      return;
    }
    emit(drawn_);
    drawn_.clear();
    // A line of several rows is drawn here from now on, in rows the terminal
    // wraps by its own margin: the editor ends a row that ends in a blank by
    // a line feed, and a terminal that rewraps its rows on a resize keeps
    // such rows apart, so that the line would no longer stand where its
    // layout at the new width puts it. Not so once the line has ended, the
    // cursor below it.
    if (!evenBeforeKeys && !keyWaiting() && (ownWanted_ || shownPlaces().second.row > 0) &&
        lineFits()) {
      emit(toPromptStart(shownPlaces().first) + "\x1b[J");
      ownDrawing_ = true;
      drawHere();
    }
    return;
  }
  const bool bell = drawn_.find('\a') != std::string::npos;
  drawn_.clear();
  if (bell) {
    emit("\a");
  }
  // A paste draws once it pauses, so that its keys cost no redraw each.
  if (!evenBeforeKeys && keyWaiting()) {
    return;
  }
  const LineInfoW* line = el_wline(editor_);
  const std::wstring_view text = textBefore(line, line->lastchar);
  const auto cursor = static_cast<size_t>(line->cursor - line->buffer);
  if (text == ownLine_ && cursor == ownCursor_) {
    return;
  }
  emit(toPromptStart(shownPlaces().first) + "\x1b[J");
  // A line taller than the screen goes back to the editor, which scrolls
  // it in place, where a drawing from its start would scroll copies of its
  // first rows off the screen at each key.
  ownDrawing_ = lineFits();
  drawHere();
}

void LineEditor::drawHere() {
  if (!ownDrawing_) {
    el_set(editor_, EL_REFRESH);
    std::fflush(editorOut_);
    emit(drawn_);
    drawn_.clear();
    return;
  }
  const LineInfoW* line = el_wline(editor_);
  ownLine_.assign(textBefore(line, line->lastchar));
  ownCursor_ = static_cast<size_t>(line->cursor - line->buffer);
  emit(drawLine(prompt_, ownLine_, ownCursor_, terminalWidth(editor_)));
}

int LineEditor::readCharacter(EditLine* editor, wchar_t* out) {
  LineEditor* self = editorOf(editor);
  if (self->characters_.empty() && self->question_.empty()) {
    self->showDrawing(/*evenBeforeKeys=*/false);
  }
  while (self->characters_.empty()) {
    if (self->interrupted()) {
      errno = EINTR;
      return -1;
    }
    self->keys_.setSearching(self->searching());
    char byte = 0;
    const int got = self->keys_.next([self](char& next) { return self->readByte(next); }, byte);
    if (got != 1) {
      self->undecoded_.clear();
      return got;
    }
    if (byte == kInterruptKey && !self->keys_.pasting()) {
      // Ctrl-C as a byte: the editor took the terminal's signal keys off to
      // read the key after Ctrl-V. It drops the line all the same.
      self->interruptKey_ = true;
      errno = EINTR;
      return -1;
    }
    self->decode(byte);
  }
  *out = self->characters_.front();
  self->characters_.pop_front();
  if (self->question_.empty()) {
    self->inserting({out, 1});
  }
  return 1;
}

bool LineEditor::interrupted() const { return interruptKey_ || SignalOwner::interruptNoted(); }

int LineEditor::readByte(char& byte) {
  while (true) {
    if (const int ending = SignalOwner::endingNoted(); ending != 0) {
      SignalOwner::endBy(ending);
    }
    // Ctrl-C acts at once, but between keys while their bytes keep coming,
    // so that no key of a paste is cut in two.
    if (interrupted() && !(keys_.insideKey() && keyWaiting())) {
      errno = EINTR;
      return -1;
    }
    if (SignalOwner::takeStopRequest()) {
      SignalOwner::stop();
    }
    if (keyCut_) {
      // A NUL ends the key cut short as nothing, whatever its kind.
      keyCut_ = false;
      byte = '\0';
      return 1;
    }
    // A continue without a stop of the shell's own: the terminal may have
    // been set otherwise meanwhile.
    const bool continued = SignalOwner::takeContinued();
    if (continued) {
      prepareTerminal();
    }
    if (SignalOwner::takeResize() || continued) {
      redrawInPlace();
    }
    // What the terminal had ready came in bulk: its bytes go first.
    if (inputAt_ < inputEnd_) {
      byte = input_[inputAt_++];
      return 1;
    }
    // What was drawn while keys waited shows before a wait.
    if (question_.empty()) {
      flushDrawing();
    }
    const int ready = waitForInput();
    if (ready < 0 && errno != EINTR) {
      return -1;
    }
    if (ready <= 0) {
      continue;  // A signal, or a paste that ended for silence.
    }
    const ssize_t got = ::read(STDIN_FILENO, input_.data(), input_.size());
    if (got > 0) {
      inputAt_ = 1;
      inputEnd_ = static_cast<size_t>(got);
      byte = input_[0];
      return 1;
    }
    if (got == 0) {
      return 0;
    }
    if (errno != EINTR && errno != EAGAIN) {
      return -1;
    }
  }
}

void LineEditor::decode(char byte) {
  undecoded_ += byte;
  while (!undecoded_.empty()) {
    std::mbstate_t state{};
    wchar_t c = 0;
    const size_t length = std::mbrtowc(&c, undecoded_.data(), undecoded_.size(), &state);
    if (length == static_cast<size_t>(-2)) {
      return;  // A character of several bytes, not complete yet.
    }
    if (length == static_cast<size_t>(-1)) {
      // The first byte starts no character: it goes as a raw byte, and the
      // bytes after it are decoded afresh.
      characters_.push_back(
          static_cast<wchar_t>(kRawByte + static_cast<unsigned char>(undecoded_.front())));
      undecoded_.erase(0, 1);
      continue;
    }
    characters_.push_back(c);
    undecoded_.erase(0, length == 0 ? 1 : length);
  }
}

bool LineEditor::searching() const {
  // Pasted text holds no keys; typed text is looked at near its end only,
  // where the search prompt and its text stand, so that a key costs little
  // on a long line.
  if (keys_.pasting()) {
    return false;
  }
  const LineInfoW* line = el_wline(editor_);
  std::wstring_view text(line->buffer, static_cast<size_t>(line->lastchar - line->buffer));
  text.remove_prefix(text.size() - std::min(text.size(), kSearchTail));
  for (const wchar_t* prompt : kSearchPrompts) {
    if (text.find(prompt) != std::wstring_view::npos) {
      return true;
    }
  }
  return false;
}

int LineEditor::waitForInput() {
  // The caught signals are blocked but while waiting here, so that none
  // comes between the looks at the notes and the wait.
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const bool pasting = keys_.pasting();
  const int ready =
      ::ppoll(&input, 1, pasting ? &kPasteSilence : nullptr, &SignalOwner::waitMask());
  if (ready == 0 && pasting) {
    // The paste's end marker never came (a terminal that died mid-paste):
    // the keys that come now are keys again.
    keys_.endPaste();
  }
  // With input ready the wait returns at once and leaves a signal that came
  // meanwhile pending: a Ctrl-C in a paste acts now, not once it is read.
  SignalOwner::deliverPending();
  return ready;
}

void LineEditor::redrawInPlace() {
  // The terminal has rewrapped the line to the new width, the cursor with
  // it: back to the prompt's start (or the question's), clear what is
  // below, and draw anew.
  flushDrawing();
  el_resize(editor_);
  const int width = terminalWidth(editor_);
  if (!question_.empty()) {
    emit("\r" + cursorUp(rowsBelowStart(question_, width)) + "\x1b[J" + question_);
    return;
  }
  // Where the cursor ends a full row, the terminal may hold it at that row's
  // last column rather than at the next row's start: two blanks take it on
  // to the next row either way, and the rows are drawn anew after.
  const ScreenPlace cursor = shownPlaces().first;
  const std::string toRowStart = cursor.row > 0 && cursor.column == 0 ? "  \r" : "";
  // Drawn here in rows the terminal wraps itself, whoever draws the line
  // otherwise: the editor draws full rows as rows of their own, which a
  // terminal that rewraps its rows on the next resize keeps apart, leaving
  // the line's first rows above the redrawn line. The editor then learns
  // the line as shown, its own drawing of it dropped.
  emit(toRowStart + toPromptStart(cursor) + "\x1b[J");
  drawAfresh();
}

void LineEditor::drawAfresh() {
  const int width = terminalWidth(editor_);
  if (!lineFits()) {
    ownDrawing_ = false;
  } else if (!ownDrawing_) {
    const LineInfoW* line = el_wline(editor_);
    emit(drawLine(prompt_, textBefore(line, line->lastchar),
                  static_cast<size_t>(line->cursor - line->buffer), width));
    el_set(editor_, EL_REFRESH);
    std::fflush(editorOut_);
    drawn_.clear();
    return;
  }
  drawHere();
}

void LineEditor::giveTerminalBack() {
  // Nothing of a paste under way is left for the program that reads the
  // terminal next.
  dropWaitingInput();
  if (question_.empty()) {
    moveBelowLine();
  } else {
    emit("\r\n");
  }
  pasteModeOff();
  el_set(editor_, EL_PREP_TERM, 0);
  settingsAsFound();
}

void LineEditor::prepareTerminal() {
  el_set(editor_, EL_PREP_TERM, 1);
  pasteModeOn();
}

void LineEditor::takeTerminalAgain(bool stopped) {
  prepareTerminal();
  el_resize(editor_);
  if (!stopped) {
    // Nothing was written below: back up to where the line or the question
    // starts and draw it there again.
    if (!question_.empty()) {
      emit(cursorUp(rowsBelowStart(question_, terminalWidth(editor_)) + 1) + "\r\x1b[J" +
           question_);
      return;
    }
    emit(cursorUp(rowsTaken(shownPlaces().second)) + "\r\x1b[J");
    drawHere();
    return;
  }
  // After a stop the job's shell wrote below; the line goes after that.
  drawHere();
  if (!question_.empty()) {
    moveBelowLine();
    emit(question_);
  }
}

int LineEditor::promptCells() const { return static_cast<int>(prompt_.size()); }

void LineEditor::moveBelowLine() {
  flushDrawing();
  const auto [cursor, end] = shownPlaces();
  emit(belowLine(cursor, end));
}

bool LineEditor::listBelowLine(const std::vector<std::string>& words) {
  const std::string listing = listInColumns(words, terminalWidth(editor_));

  const auto rows = std::count(listing.begin(), listing.end(), '\n');
  moveBelowLine();
  if (rows >= terminalHeight(editor_)) {
    question_ = "Display all " + std::to_string(words.size()) + " possibilities? (y or n)";
    emit(question_);
    wchar_t answer = 0;
    while (true) {
      if (el_wgetc(editor_, &answer) != 1) {
        // The question goes; the cursor stays at the start of its first
        // row, the first below the line.
        emit(cursorUp(rowsBelowStart(question_, terminalWidth(editor_))) + "\r\x1b[J");
        question_.clear();
        return false;
      }
      if (keys_.pasting()) {
        // A paste is no answer: the question goes, the pasted text goes
        // into the line.
        characters_.push_front(answer);
        answer = L'n';
        break;
      }
      if (answer == L'y' || answer == L'Y' || answer == L' ' || answer == L'n' || answer == L'N' ||
          answer == 0x7f || answer == L'\x07') {
        break;
      }
    }
    question_.clear();
    emit("\n");
    if (answer != L'y' && answer != L'Y' && answer != L' ') {
      return true;
    }
  }
  emit(listing);
  return true;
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
  // The editor draws on the terminal, and only there: on standard output
  // when that is the terminal, so that one descriptor keeps all in order,
  // on the controlling terminal when standard output goes elsewhere. Its
  // messages (an unknown terminal type) go there too, after what the shell
  // printed before.
  std::cout.flush();
  terminal_ = isatty(STDOUT_FILENO) == 1 ? stdout : std::fopen("/dev/tty", "w");
  if (terminal_ == nullptr) {
    return;
  }
  // What the editor draws goes through drawn_, so that showDrawing can put
  // the line's own drawing in its place; the editor is told the terminal's
  // descriptor all the same.
  editorOut_ = fopencookie(this, "w", {nullptr, &LineEditor::collectDrawing, nullptr, nullptr});
  if (editorOut_ == nullptr) {
    release();
    return;
  }
  editor_ = el_init_fd("dbshell", stdin, editorOut_, terminal_, STDIN_FILENO, fileno(terminal_),
                       fileno(terminal_));
  history_ = history_winit();
  if (editor_ == nullptr || history_ == nullptr || !canDraw(editor_)) {
    // No editor (no memory, a terminal it cannot set up or draw on):
    // ready() says so.
    release();
    return;
  }
  // The terminal keeps its signal keys and Ctrl-S, and keeps the bytes it
  // holds when one of them acts, so that a paste cut short still brings its
  // end marker.
  el_set(editor_, EL_SETTY, "-d", "+isig", "+ixon", "+noflsh", nullptr);
  // Between the lines of a paste the terminal neither echoes nor reads
  // lines itself: the rest of the paste comes while its statements run, an
  // echo would show it before their output (the editor draws it at its
  // prompt), and the kernel would cut long lines and act on erase bytes in
  // them. Between other lines it has the settings it was found with.
  el_set(editor_, EL_SETTY, "-x", "+noflsh", "-echo", "-icanon", nullptr);
  HistEventW event;
  history_w(history_, &event, H_SETSIZE, kHistorySize);
  el_set(editor_, EL_CLIENTDATA, static_cast<void*>(this));
  el_set(editor_, EL_EDITOR, "emacs");
  el_set(editor_, EL_PROMPT, &promptOf);
  el_wset(editor_, EL_HIST, history_w, history_);
  // The wide form keeps the two names as given; the narrow one copies them
  // and never frees the copies.
  el_wset(editor_, EL_ADDFN, L"dbshell-complete", L"Complete the word at the cursor",
          &completeAtCursor);
  el_set(editor_, EL_BIND, "^I", "dbshell-complete", nullptr);
  el_wset(editor_, EL_ADDFN, L"dbshell-clear-screen", L"Clear the screen, draw the line at its top",
          &clearScreen);
  el_wset(editor_, EL_ADDFN, L"dbshell-rubout-word", L"Delete the word before the cursor",
          &ruboutWord);
  el_wset(editor_, EL_ADDFN, L"dbshell-prev-char", L"Move back a character and its marks",
          &previousCharacter);
  el_wset(editor_, EL_ADDFN, L"dbshell-next-char", L"Move on a character and its marks",
          &nextCharacter);
  el_set(editor_, EL_BIND, "^L", "dbshell-clear-screen", nullptr);
  el_set(editor_, EL_BIND, "^W", "dbshell-rubout-word", nullptr);
  el_set(editor_, EL_BIND, "^B", "dbshell-prev-char", nullptr);
  el_set(editor_, EL_BIND, "^F", "dbshell-next-char", nullptr);
  for (const KeyBinding& binding : kKeyBindings) {
    el_set(editor_, EL_BIND, binding.sequence, binding.function, nullptr);
  }
  el_set(editor_, EL_GETCFN, &LineEditor::readCharacter);
  // No el_source: no file of settings is read.
}

LineEditor::~LineEditor() { release(); }

void LineEditor::release() {
  if (editor_ != nullptr) {
    el_end(editor_);
    editor_ = nullptr;
    settingsAsFound();
  }
  if (history_ != nullptr) {
    history_wend(history_);
    history_ = nullptr;
  }
  if (editorOut_ != nullptr) {
    std::fclose(editorOut_);
    editorOut_ = nullptr;
  }
  if (terminal_ != nullptr && terminal_ != stdout) {
    std::fclose(terminal_);
  }
  terminal_ = nullptr;
}

bool LineEditor::next(std::string& line) {
  std::cout.flush();
  // Ctrl-Z and the signals that end the process wait for the terminal to be
  // given back; every caught signal waits for the wait for a key.
  const SignalOwner::Deferral deferral(/*stopsToo=*/true);
  const SignalOwner::Block block;
  // A resize or a continue while a statement ran: the editor learns the
  // width now.
  SignalOwner::takeResize();
  SignalOwner::takeContinued();
  dbshell::internal::ending::setPasteOpen(false);
  if (dbshell::internal::ending::takePasteDropped()) {
    // A stop or an end during a statement dropped the rest of the paste
    // from the terminal; what of it came here goes too.
    inputAt_ = inputEnd_ = 0;
    keys_.endPaste();
  }
  el_resize(editor_);
  pasteModeOn();
  SignalOwner::setTerminalUser(&terminalUser_);
  bool gotLine = false;
  while (true) {
    interruptKey_ = false;
    characters_.clear();
    undecoded_.clear();
    ownWanted_ = historyHoldsNoCell_;
    ownDrawing_ = ownWanted_;
    ownLine_.clear();
    ownCursor_ = std::wstring::npos;
    int count = 0;
    const wchar_t* read = el_wgets(editor_, &count);
    // The line as it ends stands on the screen, each pasted line at its own
    // prompt.
    showDrawing(/*evenBeforeKeys=*/true);
    // A line ended by Enter stands: a Ctrl-C after it (held output, the
    // editor still writing) is left to the statement, which stops its
    // output.
    const bool ended = read != nullptr && count > 0 && read[count - 1] == L'\n';
    if (interrupted() && !ended) {
      // A Ctrl-C that came before the prompt (after a statement) is this
      // one: it is taken here, never lost.
      SignalOwner::takeInterrupt();
      // Ctrl-C, in whatever state the editor was: the line typed so far is
      // dropped, and the rest of a paste under way; a fresh prompt below.
      keys_.dropPaste(/*orNext=*/keyWaiting());
      const auto [cursor, end] = shownPlaces();
      // When a key's function failed on it (the search, Ctrl-V, the
      // question before a listing), the editor has already gone to a row
      // below the line, unless the line is drawn here; otherwise the cursor
      // is where it was in the line.
      const std::string toEnd = count == 0 && !ownDrawing_
                                    ? cursorUp(1) + toColumn(end.column)
                                    : cursorDown(end.row - cursor.row) + toColumn(end.column);
      emit(toEnd + "^C\n");
      continue;
    }
    if (read != nullptr && count > 0) {
      std::wstring characters(read, static_cast<size_t>(count));
      if (characters.back() == L'\n') {
        characters.pop_back();
      }
      line = toBytes(characters.data(), characters.data() + characters.size());
      if (line.find_first_not_of(kTokenBlanks) != std::string::npos) {
        HistEventW event;
        history_w(history_, &event, H_ENTER, characters.c_str());
        historyHoldsNoCell_ =
            historyHoldsNoCell_ || std::any_of(characters.begin(), characters.end(), takesNoCell);
      }
      if (ownDrawing_) {
        // The editor's move below the line was not shown.
        moveBelowLine();
      }
      gotLine = true;
      break;
    }
    // Ctrl-D on an empty line (the editor shows "^D"), the end of input, or a
    // read error: the shell's own prompt goes on the next line.
    emit(ownDrawing_ ? toColumn(shownPlaces().second.column) + "^D\n" : "\n");
    break;
  }
  pasteModeOff();
  SignalOwner::setTerminalUser(nullptr);
  // While the statement runs the terminal is the user's, as found, so that
  // an end nothing can catch (SIGKILL) leaves it so; but for a paste whose
  // rest the terminal still has to bring, which goes on unechoed.
  const std::string_view buffered(input_.data() + inputAt_, inputEnd_ - inputAt_);
  const bool pasteGoesOn =
      gotLine && keys_.pasting() && buffered.find(kPasteEndMarker) == std::string_view::npos;
  dbshell::internal::ending::setPasteOpen(pasteGoesOn);
  if (!pasteGoesOn) {
    settingsAsFound();
  }
  return gotLine;
}

#else  // !DBSHELL_HAVE_LIBEDIT

// Built without the editor: the shell always reads plain lines.
bool LineEditor::usable() { return false; }

LineEditor::LineEditor(const DBEngine& engine, std::string prompt)
    : engine_(engine), prompt_(std::move(prompt)), keys_({}) {}

LineEditor::~LineEditor() = default;

void LineEditor::release() {}

bool LineEditor::interrupted() const { return false; }

void LineEditor::giveTerminalBack() {}

void LineEditor::takeTerminalAgain(bool /*stopped*/) {}

bool LineEditor::next(std::string& line) {
  line.clear();
  return false;
}

bool LineEditor::listBelowLine(const std::vector<std::string>& /*words*/) { return false; }

void LineEditor::moveBelowLine() {}

void LineEditor::emit(const std::string& /*text*/) {}

#endif  // DBSHELL_HAVE_LIBEDIT
