#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "Export.h"
#include "LargeBlock.h"
#include "Prefetch.h"

namespace dbshell::internal {

// A CellArena holds the cells of one column as bytes: the text of every cell
// in byte blocks and, per cell, the end of its text as 4 bytes. Blocks double
// in size and are never moved or resized, so growth copies no text, and a
// view of a cell stays good while cells are appended. Each cell lies whole in
// one block. The ends are 32 bits wide, so the text of one column is limited
// to `textLimit` bytes (4 GiB): an append past it throws std::length_error
// and changes nothing.
class DBSHELL_EXPORT CellArena {
 public:
  // What an empty cell reads: no bytes, at an address that is not null.
  static constexpr std::string_view kNoText = "";

  // REQUIRES: textLimit <= UINT32_MAX.
  explicit CellArena(uint32_t textLimit = UINT32_MAX) : textLimit_(textLimit) {}
  CellArena(const CellArena& other);
  CellArena& operator=(const CellArena& other) = delete;

  size_t size() const { return ends_.size(); }
  // Returns the cell at `index`, in place.
  // REQUIRES: index < size().
  std::string_view at(size_t index) const {
    const uint64_t end = ends_[index];
    const uint64_t previous = index == 0 ? 0 : ends_[index - 1];
    if (end == previous) {
      return kNoText;
    }
    // A cell that did not fit after the one before starts its block.
    const size_t block = blockOf(end - 1);
    const uint64_t base = blockBase(block);
    const uint64_t start = std::max(previous, base);
    return {blocks_[block].get() + (start - base), static_cast<size_t>(end - start)};
  }

  // Calls visit(index, cell) for every cell, in order: the fast way through
  // all cells, walking the ends and blocks in step.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    uint64_t previous = 0;
    // The block of the last byte of the last cell that had one.
    uint64_t base = 0;
    uint64_t limit = blockBase(1);
    const char* bytes = blocks_.empty() ? nullptr : blocks_[0].get();
    for (size_t index = 0; index < ends_.size(); ++index) {
      const uint64_t end = ends_[index];
      if (end == previous) {
        visit(index, kNoText);
        continue;
      }
      uint64_t start = previous;
      if (end > limit) {
        const size_t block = blockOf(end - 1);
        base = blockBase(block);
        limit = blockBase(block + 1);
        bytes = blocks_[block].get();
        start = std::max(previous, base);
      }
      visit(index, std::string_view(bytes + (start - base), static_cast<size_t>(end - start)));
      previous = end;
    }
  }

  // Asks the processor for the end of cell `index`, which at(index) reads.
  // REQUIRES: index < size().
  void prefetch(size_t index) const { internal::prefetch(&ends_[index]); }

  // Appends `cell` as the last cell.
  void append(std::string_view cell) {
    roomForEnds(1);
    if (!cell.empty()) {
      // `cell` may lie in this arena: its bytes stay where they are.
      const uint64_t position = place(cell.size());
      std::memcpy(tailAt(position), cell.data(), cell.size());
      end_ = position + cell.size();
    }
    ends_.push_back(static_cast<uint32_t>(end_));
  }
  // Makes room for the ends of `count` more cells, so that a column whose
  // size is known grows without copying its ends (BM_Product/1000000 of
  // bench/Algebra_bench: 11.7 to 11.8 ms against 13.1 to 13.3 ms without;
  // the selection and the union gained nothing measurable).
  // The text needs no room made: its blocks never move. Growth stays
  // amortised: short rooms asked for again and again still double the ends.
  void reserve(size_t count) { roomForEnds(count); }
  // Appends `count` copies of `cell`; on an exception, none.
  void appendCopies(std::string_view cell, size_t count);
  // Appends `count` cells of `source` from position `from` on, copying their
  // text in runs as long as the blocks allow; on an exception, none.
  // REQUIRES: from + count <= source.size(); `source` is another arena.
  void appendRange(const CellArena& source, size_t from, size_t count);
  // Keeps the first `count` cells and drops the rest, copying nothing and
  // allocating nothing; frees the blocks that no cell kept uses.
  // REQUIRES: count <= size().
  void truncate(size_t count) noexcept;

 private:
  // The position of the highest bit set in `value`.
  // REQUIRES: value > 0.
  static size_t highestBit(uint64_t value) {
    return 63 - static_cast<size_t>(__builtin_clzll(value));
  }
  // Block b holds the text positions [blockBase(b), blockBase(b + 1)).
  static constexpr uint64_t kFirstBlockShift = 6;
  static uint64_t blockBase(size_t block) {
    return ((uint64_t{1} << block) - 1) << kFirstBlockShift;
  }
  static size_t blockOf(uint64_t position) {
    return highestBit((position >> kFirstBlockShift) + 1);
  }

  // Hands out the ends' memory from allocateBlock, as for the text: huge
  // pages from their size up. With std::allocator instead, the 1M INSERTs of
  // bench/shell_vs_sqlite.sh took 0.197 s against 0.183 s and 8,368 page
  // faults against 3,920 (hyperfine, the builds alternating, pinned).
  template <typename T>
  struct EndAllocator {
    using value_type = T;
    EndAllocator() = default;
    template <typename U>
    explicit EndAllocator(const EndAllocator<U>& /*other*/) {}
    static T* allocate(size_t count) {
      if (count > SIZE_MAX / sizeof(T)) {
        throw std::bad_alloc();
      }
      const size_t bytes = count * sizeof(T);
      return reinterpret_cast<T*>(allocateBlock(bytes, bytes >= kHugePage));
    }
    static void deallocate(T* ends, size_t /*count*/) { freeBlock(reinterpret_cast<char*>(ends)); }
    friend bool operator==(const EndAllocator&, const EndAllocator&) { return true; }
  };

  // Makes room for `count` more ends, so that pushing them cannot throw.
  void roomForEnds(size_t count) {
    if (ends_.capacity() - ends_.size() < count) {
      growEnds(count);
    }
  }
  void growEnds(size_t count);
  // Returns where a text of `length` bytes goes, in the tail block: at the
  // end of the text when it fits in that block, else at the start of the
  // first later block large enough, which becomes the tail block. Past the
  // text limit: throws std::length_error.
  uint64_t place(uint64_t length) {
    return end_ + length <= tailLimit_ ? end_ : placeInLaterBlock(length);
  }
  uint64_t placeInLaterBlock(uint64_t length);
  char* tailAt(uint64_t position) const { return tailBytes_ + (position - tailBase_); }

  // Null for the blocks skipped by a cell too long for them.
  std::vector<std::unique_ptr<char[], BlockFree>> blocks_;
  std::vector<uint32_t, EndAllocator<uint32_t>> ends_;
  // The end of the last cell's text; 0 without cells.
  uint64_t end_ = 0;
  // The block that the text ends in, where appends go: its first position,
  // the position past it (never past the text limit) and its bytes. A limit
  // of 0: not known.
  uint64_t tailBase_ = 0;
  uint64_t tailLimit_ = 0;
  char* tailBytes_ = nullptr;
  uint32_t textLimit_;
};

// A read-only view of a column's cells as std::string_view, for code that
// must not copy them. Good until the column it came from next changes.
class CellRange {
 public:
  CellRange() = default;
  explicit CellRange(const CellArena* arena) : arena_(arena) {}

  size_t size() const { return arena_ == nullptr ? 0 : arena_->size(); }
  bool empty() const { return size() == 0; }
  // REQUIRES: index < size().
  std::string_view operator[](size_t index) const { return arena_->at(index); }
  // Calls visit(index, cell) for every cell, in order.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    if (arena_ != nullptr) {
      arena_->forEach(visit);
    }
  }

  // Equal sizes and equal cells, position by position.
  friend bool operator==(const CellRange& a, const CellRange& b);

 private:
  // Null for a column without cells.
  const CellArena* arena_ = nullptr;
};

}  // namespace dbshell::internal
