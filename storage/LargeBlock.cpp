#include "storage/LargeBlock.h"

#include <stdlib.h>
#include <sys/mman.h>

#include <new>

namespace dbshell::internal {

#ifdef DB_BLOCK_FAULTS
// Defined by the tests that compile this file with DB_BLOCK_FAULTS (the
// allocation-failure and allocation-count tests): whether this allocation
// fails. The library itself is never built with it.
bool blockAllocationFails();
#endif

char* allocateBlock(size_t bytes, bool hugePages) {
#ifdef DB_BLOCK_FAULTS
  if (blockAllocationFails()) {
    throw std::bad_alloc();
  }
#endif
  void* block = nullptr;
  if (hugePages) {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (posix_memalign(&block, kHugePage, rounded) != 0) {
      throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    // Advice only: where it is refused, the block keeps small pages.
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<char*>(block);
  }
  block = malloc(bytes);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return static_cast<char*>(block);
}

void freeBlock(char* block) { free(block); }

void BlockFree::operator()(char* block) const { freeBlock(block); }

}  // namespace dbshell::internal
