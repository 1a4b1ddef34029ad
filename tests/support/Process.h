#pragma once

// What tests read of their own process.
#include <cstddef>

// The virtual size of the process in KiB, from /proc/self/status; 0 when it
// cannot be read.
size_t virtualKiB();
