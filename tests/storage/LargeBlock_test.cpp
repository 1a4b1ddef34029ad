#include "storage/LargeBlock.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tests/support/Process.h"

using dbshell::internal::allocateBlock;
using dbshell::internal::BlockFree;
using dbshell::internal::freeBlock;
using dbshell::internal::kHugePage;
using dbshell::internal::releaseKeptBlocks;

namespace {

// Blocks of either kind hold every byte asked for; huge-page blocks start on
// a huge-page boundary, as the kernel's advice needs.
TEST(LargeBlockTest, BlocksHoldTheirBytesAndHugePageBlocksAreAligned) {
  for (const bool huge : {false, true}) {
    for (const size_t bytes : {size_t{1}, kHugePage - 1, kHugePage, 3 * kHugePage + 5}) {
      SCOPED_TRACE(testing::Message() << "huge " << huge << ", bytes " << bytes);
      const std::unique_ptr<char[], BlockFree> block(allocateBlock(bytes, huge));
      ASSERT_NE(block, nullptr);
      if (huge) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kHugePage, 0U);
      }
      std::memset(block.get(), 'x', bytes);
      EXPECT_EQ(block[0], 'x');
      EXPECT_EQ(block[bytes - 1], 'x');
    }
  }
}

// Freeing a huge-page block gives its address space back at once, whether
// the block kept its huge pages or took small ones after its first.
TEST(LargeBlockTest, FreeingAHugePageBlockUnmapsIt) {
  constexpr size_t kBytes = size_t{64} << 20;
  const size_t before = virtualKiB();
  ASSERT_GT(before, 0U);
  std::unique_ptr<char[], BlockFree> block(allocateBlock(kBytes, true));
  std::memset(block.get(), 'x', kBytes);
  EXPECT_GE(virtualKiB(), before + kBytes / 1024);
  block.reset();
  EXPECT_LT(virtualKiB(), before + kBytes / 1024 / 2);
}

#if defined(__SANITIZE_ADDRESS__)
#define DB_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DB_UNDER_ASAN 1
#endif
#endif

// Under an address-space limit, in a child process: once an allocation
// found no memory, the huge-page block freed after it stays mapped, and the
// next allocation of its size takes it back with no new mapping, as a
// statement refused again and again does; the first fresh mapping that
// works unmaps what was kept. Exits 0 when all holds, else the failed step.
int keptBlocksUnderALimit() {
  constexpr size_t kBytes = 2 * kHugePage;
  char* first = allocateBlock(kBytes, true);
  first[0] = 'x';
  rlimit before{};
  getrlimit(RLIMIT_AS, &before);
  rlimit limited = before;
  // Room for less than the mapping of one more block (the block and the
  // huge page its alignment takes), and for what reading the size needs.
  limited.rlim_cur = (virtualKiB() + size_t{5} * 1024) * 1024;
  if (setrlimit(RLIMIT_AS, &limited) != 0) {
    return 1;
  }
  try {
    freeBlock(allocateBlock(kBytes, true));
    return 2;
  } catch (const std::bad_alloc&) {
  }
  const size_t mapped = virtualKiB();
  freeBlock(first);
  if (virtualKiB() != mapped) {
    return 3;
  }
  char* again = allocateBlock(kBytes, true);
  if (again != first || virtualKiB() != mapped) {
    return 4;
  }
  freeBlock(again);
  if (!releaseKeptBlocks() || virtualKiB() >= mapped || releaseKeptBlocks()) {
    return 5;
  }
  // Kept again once the next allocation fails; a fresh mapping that works
  // then gives it up.
  again = allocateBlock(kBytes, true);
  try {
    freeBlock(allocateBlock(kBytes, true));
    return 6;
  } catch (const std::bad_alloc&) {
  }
  freeBlock(again);
  setrlimit(RLIMIT_AS, &before);
  const size_t kept = virtualKiB();
  char* other = allocateBlock(4 * kHugePage, true);
  freeBlock(other);
  if (virtualKiB() >= kept || releaseKeptBlocks()) {
    return 7;
  }
  return 0;
}

TEST(LargeBlockTest, BlocksFreedAfterMemoryRanOutAreTakenAgainWithoutAMapping) {
#ifdef DB_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's reservations do not fit under an address-space limit";
#else
  EXPECT_EXIT(std::exit(keptBlocksUnderALimit()), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
