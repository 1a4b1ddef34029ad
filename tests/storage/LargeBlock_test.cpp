#include "storage/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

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

}  // namespace
