// The shell target (fuzz/ShellTarget.cpp) at small sizes: values of up to 65
// bytes, a line repeated up to 24 times.
#include "fuzz/ShellTarget.h"

const ShellLimits kShellLimits = {24, {0, 1, 5, 15, 16, 17, 64, 65}, 300};
