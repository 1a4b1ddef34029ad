#pragma once

#include <sys/types.h>

#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/DBEngine.h"
#include "engine/SignalOwner.h"
#include "shell/KeyFilter.h"
#include "shell/ScreenGeometry.h"

struct editline;
struct historyW;

// Reads the lines typed at a terminal through an editor: cursor keys and
// word motions, a history of this run's lines kept in memory only, Tab
// completion from the statement grammar and the live catalogue, bracketed
// paste, resizes and job control. Used when standard input is a terminal
// that can move the cursor, wherever standard output goes: the editor draws
// on the terminal only. Owns the editor, its history and its stream on the
// terminal, and reads `engine` only. The signals it acts on are the signal
// owner's notes.
class LineEditor {
 public:
  // True when the shell was built with the editor and standard input is a
  // terminal whose type is known and not "dumb".
  static bool usable();

  // REQUIRES: a SignalOwner lives as long as the editor.
  LineEditor(const DBEngine& engine, std::string prompt);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Flushes standard output, shows the prompt and reads one line, without its
  // "\n", into `line`. Ctrl-C discards the line being typed and prompts again.
  // Returns false at the end of input (Ctrl-D on an empty line) or on a read
  // error, after moving the cursor to a line of its own. A Ctrl-C noted
  // before the prompt drops the line as one typed at it. While it reads it
  // has bracketed paste on, and Ctrl-Z, SIGTERM, SIGHUP and SIGQUIT stop or
  // end the process with the terminal given back first; it returns with the
  // signal mask it found and with bracketed paste off.
  // REQUIRES: ready().
  bool next(std::string& line);
  // Whether the editor could be set up on a terminal that has every
  // capability it needs (moving the cursor up and right, clearing to the
  // end of the line and of the screen); when not, the terminal is read as
  // plain lines.
  bool ready() const { return editor_ != nullptr; }
  // Drops the rest of a paste under way: Ctrl-C came while the statement
  // of one of its lines ran.
  void dropPaste() { keys_.dropPaste(/*orNext=*/false); }

  const DBEngine& engine() const { return engine_; }
  const std::string& prompt() const { return prompt_; }

  // Before `text` goes into the line by the editor: when it holds a
  // character that takes no cell, the editor's drawing is not to be trusted
  // from now on, and the line is drawn by showDrawing.
  void inserting(std::wstring_view text);

  // Lists `words` below the line being edited, asking first when they fill
  // more than a screen. Returns false when Ctrl-C came instead of an answer.
  bool listBelowLine(const std::vector<std::string>& words);
  // Moves the cursor below the line being edited, to the start of a row.
  void moveBelowLine();
  // Draws the prompt and the line from the cursor: the editor's drawing,
  // or the shell's own while it draws the line.
  // REQUIRES: the cursor at the start of a row, the rows below it clear.
  void drawHere();
  // Writes `text` to the terminal after what the editor wrote to it.
  void emit(const std::string& text);
  // Ctrl-L: clears the screen and draws the prompt and the whole line at
  // its top, as a resize would draw them.
  void clearScreenAndDraw();

 private:
  // The editor's source of characters: the terminal's bytes through keys_,
  // decoded in the locale's encoding. Returns 1, 0 at the end, -1 on an error
  // or after Ctrl-C.
  static int readCharacter(editline* editor, wchar_t* out);
  // As much as one read takes from a terminal, which has 4 KiB of input.
  static constexpr size_t kInputSize = 1 << 14;

  // Reads one byte of the terminal as KeyFilter's source, acting on the
  // signals caught meanwhile: a resize redraws, Ctrl-Z stops the shell and
  // `fg` redraws. Returns 1, 0 at the end, -1 on an error or after Ctrl-C.
  int readByte(char& byte);
  // Decodes `byte`, the next of the input, into characters_.
  void decode(char byte);
  // True while the editor runs its incremental history search.
  bool searching() const;

  // Whether Ctrl-C came, as a signal or as a byte, while a line is read.
  bool interrupted() const;
  // Waits for the terminal's input: without end, or for a second while a
  // paste is under way, after which the paste ends. Returns 1 when a byte
  // can be read, 0 when the paste ended so, -1 on a signal (EINTR) or an
  // error.
  int waitForInput();
  // Draws the prompt and the line anew where they stand (a resize, a
  // continue without a stop), or the question when one waits for its answer.
  void redrawInPlace();
  // Draws the prompt and the line from the start of the cursor's row, the
  // rows below clear, in rows the terminal wraps itself where the line fits
  // on the screen, so that a resize later rewraps it in place.
  void drawAfresh();
  // Whether a byte of the terminal waits: read already, or ready to read.
  bool keyWaiting() const;
  // Drops the terminal's input read and waiting, and the rest of a paste
  // under way (ending::dropWaitingInput), before a stop or an end.
  void dropWaitingInput();
  // Bracketed paste on and off, the ending routine told which.
  void pasteModeOn();
  void pasteModeOff();
  // Before and after a stop or an end by a signal while a line is read:
  // bracketed paste off and the terminal's settings back, and again on,
  // with the line drawn below what the job's shell wrote after a stop, in
  // place otherwise.
  void giveTerminalBack();
  void takeTerminalAgain(bool stopped);
  // The terminal's settings as the shell found them.
  static void settingsAsFound();
  // The terminal's settings for editing, bracketed paste on.
  void prepareTerminal();
  // The cells the prompt takes.
  int promptCells() const;
  // Puts what the editor drew since the last call on the terminal; once the
  // line has held a character that takes no cell (a combining mark), which
  // the editor misplaces by a cell, or has taken more than a row, draws the
  // line itself instead, when no key is waiting to be read or
  // `evenBeforeKeys`.
  void showDrawing(bool evenBeforeKeys);
  // Puts on the terminal what the editor drew and showDrawing held back.
  void flushDrawing();
  // Whether the line as it is now takes fewer rows than the screen has, so
  // that it can be drawn here.
  bool lineFits() const;
  // Where the cursor and the end of the line stand on the screen at its
  // width now: of the line as drawn by showDrawing, or else as it is.
  std::pair<ScreenPlace, ScreenPlace> shownPlaces() const;
  // The editor's output stream's sink: collects what it draws in drawn_.
  static ssize_t collectDrawing(void* self, const char* bytes, size_t size);
  // Ends the editor, its history and its terminal stream, where set up.
  void release();

  const DBEngine& engine_;
  std::string prompt_;
  editline* editor_ = nullptr;
  historyW* history_ = nullptr;
  // Where the editor draws: standard output or the controlling terminal.
  std::FILE* terminal_ = nullptr;
  // The editor's output, which reaches terminal_ through showDrawing, and
  // what it wrote there not shown yet.
  std::FILE* editorOut_ = nullptr;
  std::string drawn_;
  // The terminal shows the line as drawn by showDrawing, not by the editor.
  bool ownDrawing_ = false;
  // The line or the history has held a character that takes no cell: the
  // line is drawn here whenever it fits on the screen.
  bool ownWanted_ = false;
  // The line and the cursor as drawn here (ownCursor_ npos before the first
  // drawing of a line).
  std::wstring ownLine_;
  size_t ownCursor_ = 0;
  // A line of the history holds a character that takes no cell.
  bool historyHoldsNoCell_ = false;
  // The terminal's bytes read in bulk and not handed on yet.
  std::vector<char> input_ = std::vector<char>(kInputSize);
  size_t inputAt_ = 0;
  size_t inputEnd_ = 0;
  // The input was dropped in the middle of a key.
  bool keyCut_ = false;
  // The question before a long listing while it waits for its answer.
  std::string question_;
  KeyFilter keys_;
  // Bytes of a character not complete yet, and decoded characters not yet
  // handed to the editor.
  std::string undecoded_;
  std::deque<wchar_t> characters_;
  // Ctrl-C came as a byte, the terminal's signal keys being off.
  bool interruptKey_ = false;
  // Registered with the signal owner while a line is read.
  dbshell::internal::TerminalUser terminalUser_{
      [](void* self) { static_cast<LineEditor*>(self)->giveTerminalBack(); },
      [](void* self, bool stopped) { static_cast<LineEditor*>(self)->takeTerminalAgain(stopped); },
      this};
};
