#include "storage/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tests/support/Process.h"

using dbshell::internal::allocateBlock;
using dbshell::internal::BlockFree;
using dbshell::internal::kHugePage;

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

}  // namespace
