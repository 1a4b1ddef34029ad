// The shell target (fuzz/ShellTarget.cpp) at sizes that pass a log block,
// 1,024 cells and 64 KiB of text in a chunk of cells: a line repeated up to
// 3,000 times, values of up to 64 KiB and 1 byte, lines of 70,000 bytes.
#include "fuzz/ShellTarget.h"

const ShellLimits kShellLimits = {3000, {0, 7, 16, 17, 64, 65, 300, 65537}, 70000};
