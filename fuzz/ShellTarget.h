#pragma once

#include <array>
#include <cstddef>

// The sizes that the shell target (fuzz/ShellTarget.cpp) decodes its input
// into, set by the program that links it.
struct ShellLimits {
  // The most times a line is repeated.
  size_t longestRepeat;
  // The lengths of the values of INSERTs, chosen among.
  std::array<size_t, 8> payloadSizes;
  // About the longest line that is no statement.
  size_t longestPlainLine;
};

extern const ShellLimits kShellLimits;
