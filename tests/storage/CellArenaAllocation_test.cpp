// Appends refused for want of memory: the k-th block a change asks for is
// refused, for every k up to the number it asks for. The column must be left
// as it was and every block the change took given back. This executable
// builds the block allocator with its fault hook.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "storage/Attribute.h"
#include "tests/support/Process.h"

#if defined(__SANITIZE_ADDRESS__)
#define DB_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DB_UNDER_ASAN 1
#endif
#endif

#ifdef DB_UNDER_ASAN
// The sanitizer's count of bytes in use, quarantined ones left out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

struct BlockFaults {
  bool counting = false;
  size_t count = 0;   // blocks asked for while counting
  size_t failAt = 0;  // the block refused; 0: none
};

BlockFaults& blockFaults() {
  static BlockFaults state;
  return state;
}

}  // namespace

// The block allocator's hook (storage/LargeBlock.cpp built with DB_BLOCK_FAULTS).
namespace dbshell::internal {
bool blockAllocationFails() {
  BlockFaults& f = blockFaults();
  if (!f.counting) {
    return false;
  }
  ++f.count;
  return f.count == f.failAt;
}
}  // namespace dbshell::internal

namespace {

// The bytes the process holds from the heap, small and mapped.
size_t bytesInUse() {
#ifdef DB_UNDER_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

std::vector<std::string> contents(const Attribute& column) { return column.getValues(); }

// A column that ends inside a chunk of ends and inside a text block.
Attribute prefilled() {
  Attribute column("a", "VARCHAR", false, 20);
  for (int i = 0; i < 1500; ++i) {
    column.addCell(i % 7 == 0 ? std::string() : "p" + std::to_string(i));
  }
  return column;
}

Attribute source(int cells) {
  Attribute column("s", "VARCHAR", false, 20);
  for (int i = 0; i < cells; ++i) {
    column.addCell(i % 5 == 0 ? std::string(300, 'L') : "s" + std::to_string(i));
  }
  return column;
}

struct Change {
  const char* name;
  void (*run)(Attribute& column, const Attribute& source);
};

const Change kChanges[] = {
    {"addCopies", [](Attribute& c, const Attribute&) { c.addCopies("copied", 400000); }},
    {"addCopies of long cells",
     [](Attribute& c, const Attribute&) { c.addCopies(std::string(70000, 'w'), 40); }},
    {"addCopies of empty cells", [](Attribute& c, const Attribute&) { c.addCopies("", 300000); }},
    {"addCells", [](Attribute& c, const Attribute& s) { c.addCells(s, s.getSize() + 5000); }},
    {"addCellsAt",
     [](Attribute& c, const Attribute& s) {
       std::vector<int> positions;
       for (int i = 0; i < s.getSize(); i += 1 + i % 3) {
         positions.push_back(i);
       }
       positions.push_back(-1);
       c.addCellsAt(s, positions);
     }},
};

TEST(CellArenaAllocationTest, ARefusedBlockLeavesTheColumnAndGivesBackItsBlocks) {
  const Attribute from = source(60000);
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    // How many blocks the change asks for when none is refused.
    Attribute counted = prefilled();
    blockFaults() = {true, 0, 0};
    change.run(counted, from);
    const size_t blocks = blockFaults().count;
    blockFaults().counting = false;
    ASSERT_GE(blocks, 3U);
    for (size_t k = 1; k <= blocks; ++k) {
      SCOPED_TRACE(k);
      Attribute column = prefilled();
      const std::vector<std::string> before = contents(column);
      const size_t bytesBefore = bytesInUse();
      blockFaults() = {true, 0, k};
      EXPECT_THROW(change.run(column, from), std::bad_alloc);
      blockFaults().counting = false;
      // Every block taken is given back: the vectors of block pointers may
      // keep their room (at most a few hundred bytes), never a block.
      EXPECT_LE(bytesInUse(), bytesBefore + 2048);
      EXPECT_EQ(contents(column), before);
      // The column still grows as usual.
      column.addCell("after");
      EXPECT_EQ(column.cellAt(column.getSize() - 1), "after");
      EXPECT_EQ(column.getSize(), static_cast<int>(before.size()) + 1);
    }
  }
}

// A large refused growth, as when memory runs out part way through: the
// process's virtual size falls back to what it was.
TEST(CellArenaAllocationTest, ALargeRefusedGrowthGivesItsAddressSpaceBack) {
#ifdef DB_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory mapped";
#else
  Attribute column = prefilled();
  const std::vector<std::string> before = contents(column);
  constexpr int kCopies = 30000000;
  Attribute counted = prefilled();
  blockFaults() = {true, 0, 0};
  counted.addCopies("eight..!", kCopies);
  const size_t blocks = blockFaults().count;
  counted.clearAllValues();
  const size_t virtualBefore = virtualKiB();
  // The last block refused: all the others were taken, some 300 MB.
  ASSERT_GE(blocks, 10U);
  blockFaults() = {true, 0, blocks};
  EXPECT_THROW(column.addCopies("eight..!", kCopies), std::bad_alloc);
  blockFaults().counting = false;
  EXPECT_EQ(contents(column), before);
  // The heap may keep the room of the blocks below huge-page size that were
  // freed, under 4 MiB in all; the huge blocks are unmapped.
  EXPECT_LE(virtualKiB(), virtualBefore + size_t{8} * 1024);
#endif
}

}  // namespace

namespace {

// A cell that starts a chunk in a slab of its own and, too long for the
// block the text ends in, a later block: two blocks to allocate, the room
// for its end first. Either refused, the column is as it was and takes
// cells as before.
TEST(CellArenaAllocationTest, ARefusedCellAtAChunksStartLeavesTheColumn) {
  const std::string longCell(100000, 'L');
  for (size_t k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    Attribute column("c", "VARCHAR", false, 20);
    // Four chunks of one-byte cells fill the first slab of ends.
    for (int i = 0; i < 4096; ++i) {
      column.addCell(std::string(1, static_cast<char>('a' + i % 26)));
    }
    const std::vector<std::string> before = contents(column);
    blockFaults() = {true, 0, k};
    EXPECT_THROW(column.addCell(longCell), std::bad_alloc);
    blockFaults().counting = false;
    EXPECT_EQ(contents(column), before);
    column.addCell("after");
    column.addCell(longCell);
    std::vector<std::string> expected = before;
    expected.emplace_back("after");
    expected.push_back(longCell);
    EXPECT_EQ(contents(column), expected);
  }
}

}  // namespace
