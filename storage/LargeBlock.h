#pragma once

#include <cstddef>

#include "Export.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

// Memory for the large blocks of the cell arenas (text and ends) and of the
// command log, uninitialised, so that pages are faulted in only as the blocks
// fill. Every such block comes from allocateBlock. A block asked for with
// `hugePages` is aligned to kHugePage, mapped on its own and advised to the
// kernel as a candidate for huge pages (where the system offers them on
// advice); freeing it unmaps it, so the process's virtual size falls at once,
// where memory from malloc may stay with the heap.
//
// What huge pages pay, on the 1M INSERTs of bench/shell_vs_sqlite.sh, against
// a build whose blocks all take small pages (hyperfine, 8 rounds of 5 runs,
// the builds alternating, pinned to one core; faults and peak from
// /usr/bin/time): 0.179 s against 0.226 s, system time 0.049 s against
// 0.066 s, 3,920 page faults against 20,200, for a peak of 76.4 MiB against
// 70.1 MiB. `bench/shell_vs_sqlite.sh --baseline OTHER_BUILD build/release`
// races two builds the same way.
//
// A huge page can also cost more than small ones: a virtual machine that
// hands its free memory back to its host (free page reporting) gets a huge
// page back at 4-7 ms, against 0.1 ms for one it still holds and a steady
// 0.5-1 ms a MiB for small pages, which it takes from the smaller free pieces
// that it keeps. So the first huge page of each block is written and timed
// as the block is mapped; past 1 ms, the rest of the block takes small
// pages. On the 10M INSERTs of the three workloads of bench/shell_vs_sqlite.sh
// --large (pinned, alternating with a build that advises every block, best
// of 5 in 3 batches), system time went from 0.10-1.66 s a run to 0.06-0.76 s,
// and the best time of the slowest batch from 2.00, 1.24 and 2.06 s to 1.50,
// 1.12 and 1.57 s; the 1M runs and bench/Algebra_bench, whose blocks come
// back hot, stayed as they were. With other processes busy, the first huge
// page comes hot more often than the rest (system time 0.19-0.97 s, against
// 0.19-1.22 s with every block advised and 0.24-0.59 s with small pages
// only). Two other policies were tried and left, for they gained nothing
// steady on the 10M runs: small pages only, with which each result of
// BM_Product faults fresh pages in (2.5 times as slow), and huge pages only
// for memory unmapped moments before, with which a table grown on small
// pages reads slower (BM_Selection by some 8%).
inline constexpr size_t kHugePage = size_t{1} << 21;

// Once an allocation found no memory, the huge-page blocks freed after it
// stay mapped, a few of them (16, 64 MiB in all), for the allocations that
// follow to take again:
// a statement refused for lack of memory frees the blocks it took before the
// one that failed, and the same statement tried again then takes them back
// instead of mapping, faulting in and unmapping them each time. On
// bench/OutOfMemory_bench.cpp's BM_RefusedInsert/24, where a refused INSERT
// took a huge-page block before the one that failed, a refusal went from
// 75 us to 9.2 us, as at the other limits, where the first block asked for
// fails. The first fresh mapping that works, or one that finds no room
// while blocks are kept, unmaps them.
//
// Throws std::bad_alloc when there is no memory.
char* allocateBlock(size_t bytes, bool hugePages);
void freeBlock(char* block);
// Unmaps the blocks kept since memory ran out; returns whether there were
// any. For a new-handler: memory that another allocation may use.
bool releaseKeptBlocks();

// The deleter of a block, out of line, so that code built on the library's
// headers reaches freeBlock only through the library.
struct DBSHELL_EXPORT BlockFree {
  void operator()(char* block) const;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
