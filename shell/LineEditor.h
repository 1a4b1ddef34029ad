#pragma once

#include <cwchar>
#include <string>

#include "engine/DBEngine.h"
#include "shell/KeyFilter.h"

struct editline;
struct history;

// Reads the lines typed at a terminal through an editor: cursor keys and
// word motions, a history of this run's lines kept in memory only, and Tab
// completion from the statement grammar and the live catalogue. Used only
// when standard input and standard output are both terminals; owns the
// editor and its history, and reads `engine` only.
class LineEditor {
 public:
  // True when the shell was built with the editor and standard input and
  // standard output are both terminals.
  static bool usable();

  LineEditor(const DBEngine& engine, std::string prompt);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Flushes standard output, shows the prompt and reads one line, without its
  // "\n", into `line`. Ctrl-C discards the line being typed and prompts again.
  // Returns false at the end of input (Ctrl-D on an empty line) or on a read
  // error, after moving the cursor to a line of its own.
  bool next(std::string& line);

  const DBEngine& engine() const { return engine_; }
  const std::string& prompt() const { return prompt_; }

 private:
  // The editor's source of characters: the terminal's bytes through keys_,
  // decoded in the locale's encoding. Returns 1, 0 at the end, -1 on an error.
  static int readCharacter(editline* editor, wchar_t* out);
  // The part of the line being edited that stands after the cursor.
  std::string restOfLine() const;

  const DBEngine& engine_;
  std::string prompt_;
  editline* editor_ = nullptr;
  struct history* history_ = nullptr;
  KeyFilter keys_;
  std::mbstate_t decoding_{};
};
