#include "storage/LargeBlock.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace dbshell {
inline namespace v2 {
namespace internal {

#ifdef DB_BLOCK_FAULTS
// Defined by the tests that compile this file with DB_BLOCK_FAULTS (the
// allocation-failure and allocation-count tests): whether this allocation
// fails. The library itself is never built with it.
bool blockAllocationFails();
#endif

namespace {

// Every block is preceded by its header: where its memory starts and how
// long it is, for a mapping; a length of 0 marks memory from malloc.
struct Header {
  void* start;
  size_t length;
};
constexpr size_t kHeaderRoom = 16;
static_assert(sizeof(Header) <= kHeaderRoom);

Header* headerOf(char* block) { return reinterpret_cast<Header*>(block - kHeaderRoom); }

// Whether the first page of `block`, written now, faulted in within
// kSlowHugePageNanos: a huge page the kernel holds takes some 0.1 ms to
// clear, one that a virtual machine's host has taken back 4-7 ms.
bool faultsInFast(char* block) {
  constexpr int64_t kSlowHugePageNanos = 1000000;
  timespec before{};
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  *static_cast<volatile char*>(block) = 0;
  clock_gettime(CLOCK_MONOTONIC, &after);
  const int64_t nanos = (int64_t{after.tv_sec} - before.tv_sec) * 1000000000 +
                        (int64_t{after.tv_nsec} - before.tv_nsec);
  return nanos <= kSlowHugePageNanos;
}

// The mapped blocks given back while memory is short, kept mapped for the
// allocations that follow. A statement refused for lack of memory gives back
// the blocks it took before the one that failed; the next such statement
// asks for the same blocks, and takes them from here instead of mapping,
// faulting in and unmapping them again. Kept while every allocation since
// the failure found its memory here or failed: the first fresh mapping that
// works, or one that fails while blocks are kept, unmaps them all.
class KeptBlocks {
 public:
  // Takes a kept block whose mapping is `length` bytes long, the block
  // starting `headerPage` bytes into it; null if none.
  char* take(size_t length, size_t headerPage) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < count_; ++i) {
      if (blocks_[i].length == length) {
        const Header header = blocks_[i];
        blocks_[i] = blocks_[--count_];
        bytes_ -= length;
        return static_cast<char*>(header.start) + headerPage;
      }
    }
    return nullptr;
  }
  // Keeps the mapping `header` when memory is short and there is room here.
  bool keep(const Header& header) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!short_ || count_ == blocks_.size() || header.length > kKeptBytes - bytes_) {
      return false;
    }
    blocks_[count_++] = header;
    bytes_ += header.length;
    return true;
  }
  // An allocation failed: the blocks given back from now on are kept.
  void noteShort() {
    const std::lock_guard<std::mutex> lock(mutex_);
    short_ = true;
  }
  // Unmaps every kept block; with `roomFound`, blocks given back from now
  // on are unmapped too. Returns whether any block was unmapped.
  bool release(bool roomFound) {
    std::array<Header, kKept> released;
    size_t count = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (roomFound) {
        short_ = false;
      }
      released = blocks_;
      count = count_;
      count_ = 0;
      bytes_ = 0;
    }
    for (size_t i = 0; i < count; ++i) {
      munmap(released[i].start, released[i].length);
    }
    return count > 0;
  }

 private:
  // As many as a refused statement may have taken: a block of text and a
  // slab of ends for each of a few columns. A refused growth of hundreds of
  // MiB gives most of them back at once.
  static constexpr size_t kKept = 16;
  static constexpr size_t kKeptBytes = size_t{64} << 20;
  std::mutex mutex_;
  bool short_ = false;
  std::array<Header, kKept> blocks_{};
  size_t count_ = 0;
  size_t bytes_ = 0;
};

KeptBlocks& keptBlocks() {
  // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
  static KeptBlocks kept;
  return kept;
}

// Maps `length` bytes; when there is no room, unmaps the kept blocks and
// tries once more. Null when there is no memory.
void* mapFresh(size_t length) {
  while (true) {
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
      return mapped;
    }
    if (!keptBlocks().release(/*roomFound=*/false)) {
      return nullptr;
    }
  }
}

// Maps a block of its own, aligned to kHugePage, with one small page before
// it for the header; the rest of the mapping made for the alignment is
// unmapped at once. Unmapping it when freed gives the address space back,
// unless memory is short (KeptBlocks).
char* mapHugeBlock(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  if (rounded < bytes || rounded > SIZE_MAX - 2 * kHugePage) {
    throw std::bad_alloc();
  }
  if (char* kept = keptBlocks().take(rounded + page, page)) {
    return kept;
  }
  const size_t length = rounded + kHugePage + page;
  void* mapped = mapFresh(length);
  if (mapped == nullptr) {
    keptBlocks().noteShort();
    throw std::bad_alloc();
  }
  // There was room: blocks given back are unmapped again.
  keptBlocks().release(/*roomFound=*/true);
  char* const first = static_cast<char*>(mapped);
  const auto address = reinterpret_cast<uintptr_t>(first);
  const uintptr_t aligned = (address + page + kHugePage - 1) / kHugePage * kHugePage;
  char* const block = first + (aligned - address);
  char* const start = block - page;
  if (start > first) {
    munmap(first, static_cast<size_t>(start - first));
  }
  char* const end = block + rounded;
  if (first + length > end) {
    munmap(end, static_cast<size_t>(first + length - end));
  }
#ifdef MADV_HUGEPAGE
  // Advice only: where it is refused, the block keeps small pages.
  if (madvise(block, rounded, MADV_HUGEPAGE) == 0 && rounded > kHugePage && !faultsInFast(block)) {
    madvise(block + kHugePage, rounded - kHugePage, MADV_NOHUGEPAGE);
  }
#endif
  *headerOf(block) = Header{start, rounded + page};
  return block;
}

}  // namespace

char* allocateBlock(size_t bytes, bool hugePages) {
#ifdef DB_BLOCK_FAULTS
  if (blockAllocationFails()) {
    throw std::bad_alloc();
  }
#endif
  if (hugePages) {
    return mapHugeBlock(bytes);
  }
  if (bytes > SIZE_MAX - kHeaderRoom) {
    throw std::bad_alloc();
  }
  void* memory = malloc(bytes + kHeaderRoom);
  while (memory == nullptr && keptBlocks().release(/*roomFound=*/false)) {
    memory = malloc(bytes + kHeaderRoom);
  }
  if (memory == nullptr) {
    keptBlocks().noteShort();
    throw std::bad_alloc();
  }
  char* block = static_cast<char*>(memory) + kHeaderRoom;
  *headerOf(block) = Header{memory, 0};
  return block;
}

void freeBlock(char* block) {
  if (block == nullptr) {
    return;
  }
  const Header header = *headerOf(block);
  if (header.length == 0) {
    free(header.start);
  } else if (!keptBlocks().keep(header)) {
    munmap(header.start, header.length);
  }
}

bool releaseKeptBlocks() { return keptBlocks().release(/*roomFound=*/false); }

void BlockFree::operator()(char* block) const { freeBlock(block); }

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
