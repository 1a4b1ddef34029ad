#pragma once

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
