#include "storage/MemoryReserve.h"

#include <sys/mman.h>

namespace dbshell {
inline namespace v2 {
namespace internal {

#ifdef DB_BLOCK_FAULTS
// Defined by the tests that compile this file with DB_BLOCK_FAULTS, as for
// storage/LargeBlock.cpp: whether this mapping fails.
bool reserveMappingFails();
#endif

namespace {

// Maps `bytes` of private memory; null when there is none.
void* mapMemory(size_t bytes) noexcept {
#ifdef DB_BLOCK_FAULTS
  if (reserveMappingFails()) {
    return nullptr;
  }
#endif
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

}  // namespace

// Left untouched, so that the reserve costs address space (what a limit on
// the process's virtual size counts, and what release gives back) and no
// resident memory.
MemoryReserve::MemoryReserve() noexcept : memory_(mapMemory(kSize)) {}

MemoryReserve::~MemoryReserve() { release(); }

void MemoryReserve::release() noexcept {
  if (memory_ != nullptr) {
    munmap(memory_, kSize);
    memory_ = nullptr;
  }
}

bool MemoryReserve::retake() noexcept {
  if (memory_ != nullptr) {
    return true;
  }
  // Left untouched: the address space is what a limit counts.
  memory_ = mapMemory(kSize);
  return memory_ != nullptr;
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
