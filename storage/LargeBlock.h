#pragma once

#include <cstddef>

#include "Export.h"

// Memory for the large blocks of the cell arenas and the command log,
// uninitialised, so that pages are faulted in only as the blocks fill. A
// block asked for with `hugePages` is aligned to kHugePage and advised to the
// kernel as a candidate for huge pages (where the system offers them on
// advice): a million INSERTs then take a fifth of the page faults and half
// the system time, as bench/shell_vs_sqlite.sh shows in its CPU times.
inline constexpr size_t kHugePage = size_t{1} << 21;

// Throws std::bad_alloc when there is no memory.
char* allocateBlock(size_t bytes, bool hugePages);
void freeBlock(char* block);

// The deleter of a block, out of line, so that code built on the library's
// headers reaches freeBlock only through the library.
struct DBSHELL_EXPORT BlockFree {
  void operator()(char* block) const;
};
