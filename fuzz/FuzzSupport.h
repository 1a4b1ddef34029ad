#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/DBEngine.h"

// Shared set-up of the fuzz targets: a sample database like the shell's, an
// exit handler that turns the end of a run into an exception, a silent
// standard output and a scratch working directory for the files SAVE writes.

// Thrown by the exit handler that installSampleDatabase sets: the run ended.
struct RunEnded {
  int status;
};

// Process-wide set-up, once: standard output goes to a null buffer (still
// formatted, never written) and the working directory becomes a new
// directory under the system's temporary directory.
void prepareFuzzProcess();

// Gives `engine` the shell's two sample tables, "Food" and "MoarFood", and an
// exit handler that throws RunEnded instead of ending the process.
void installSampleDatabase(DBEngine& engine);

// How runSession hands each line to the language: as the shell does, through
// one LineParser for the whole session, or through the library's own steps
// (storeCommands, tokenize, par_line), which must give the same results.
enum class LinePath { kShell, kLibrary };

// Splits the bytes into lines as the shell's reader does (a last line without
// "\n" still counts) and hands each to the language by `path` until the run
// ends. Every "/" is read as "_" so that SAVE can write only inside the
// scratch directory. Returns the status the run ended with, or -1 when the
// input ran out first.
int runSession(DBEngine& engine, std::string_view input, LinePath path = LinePath::kShell);
