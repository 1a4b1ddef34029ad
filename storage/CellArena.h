#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "Export.h"
#include "LargeBlock.h"
#include "Prefetch.h"
#include "SameBytes.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

// A CellArena holds the cells of one column as bytes: the text of every cell
// in byte blocks and, per cell, where its text ends. Nothing it holds is ever
// moved: text blocks double in size, each cell lies whole in one of them, and
// the ends are kept in chunks of kChunkCells cells, cut from slabs that
// double in size up to 2 MiB and never move. A view of a cell stays good
// while cells are appended. The text of one column is limited to `textLimit`
// bytes (4 GiB): an append past it throws std::length_error and changes
// nothing.
//
// An end is stored as a 16-bit offset from the chunk's base (where the text
// before its first cell ends); a chunk whose text passes 64 KiB gets a second
// array for the offsets' high halves, zero for the offsets already there, so
// nothing is copied and columns of short cells pay 2 bytes a cell.
//
// What the layout pays, against a build with one doubling vector of 4-byte
// ends (the shell on scripts of 3 VARCHAR columns, pinned to one core of a
// loaded machine, peak from /usr/bin/time): 1M INSERTs of bench/
// shell_vs_sqlite.sh, peak 69.8 against 76.4 MiB; 10M INSERTs of them,
// 671.6 against 731.8 MiB and 3.69 against 10.78 s (system 0.85 against
// 2.85 s: the vector's copies and their fresh pages); 10M rows of repeating
// values, 487.5 against 547.0 MiB. Bulk appends write ends a chunk at a
// time: BM_Product/1000000 of bench/Algebra_bench 11.9 ms against 18.9 to
// 22.5 ms cell by cell.
class DBSHELL_EXPORT CellArena {
 public:
  // What an empty cell reads: no bytes, at an address that is not null.
  static constexpr std::string_view kNoText = "";
  // The cells of one chunk of ends.
  static constexpr size_t kChunkShift = 10;
  static constexpr size_t kChunkCells = size_t{1} << kChunkShift;

  // REQUIRES: textLimit <= UINT32_MAX.
  explicit CellArena(uint32_t textLimit = UINT32_MAX) : textLimit_(textLimit) {}
  CellArena(const CellArena& other);
  CellArena& operator=(const CellArena& other) = delete;

  size_t size() const { return size_; }
  uint32_t textLimit() const { return textLimit_; }
  // Returns the cell at `index`, in place.
  // REQUIRES: index < size().
  std::string_view at(size_t index) const {
    const Chunk& chunk = chunks_[index >> kChunkShift];
    const size_t k = index & (kChunkCells - 1);
    const uint64_t end = chunk.base + chunk.offset(k);
    const uint64_t previous = k == 0 ? chunk.base : chunk.base + chunk.offset(k - 1);
    if (end == previous) {
      return kNoText;
    }
    // A cell that did not fit after the one before starts its block.
    const size_t block = blockOf(end - 1);
    const uint64_t base = blockBase(block);
    const uint64_t start = std::max(previous, base);
    return {blocks_[block].get() + (start - base), static_cast<size_t>(end - start)};
  }

  // Returns the last cell, as at(size() - 1) does, read where appends go
  // without finding its block: the text ends in the tail block.
  // REQUIRES: size() > 0.
  [[gnu::always_inline]] std::string_view lastCell() const {
    const size_t index = size_ - 1;
    const Chunk& chunk = chunks_[index >> kChunkShift];
    const size_t k = index & (kChunkCells - 1);
    const uint64_t previous = k == 0 ? chunk.base : chunk.base + chunk.offset(k - 1);
    if (end_ == previous) {
      return kNoText;
    }
    if (end_ <= tailBase_ || end_ > tailLimit_) {
      // The tail block is not known, or the text does not end in it.
      return at(index);
    }
    // A cell that did not fit after the one before starts the tail block.
    const uint64_t start = std::max(previous, tailBase_);
    return {tailAt(start), static_cast<size_t>(end_ - start)};
  }

  // Calls visit(index, cell) for every cell, in order: the fast way through
  // all cells, walking the ends and blocks in step.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    forEach(visit, size_);
  }
  // Calls visit(index, cell) for the first `cells` cells, in order.
  // REQUIRES: cells <= size().
  template <typename Visit>
  void forEach(Visit&& visit, size_t cells) const {
    Walk walk{0, blockBase(1), blocks_.empty() ? nullptr : blocks_[0].get()};
    for (size_t c = 0; c < chunks_.size(); ++c) {
      const size_t first = c << kChunkShift;
      if (first >= cells) {
        break;
      }
      const size_t count = std::min(kChunkCells, cells - first);
      const Chunk& chunk = chunks_[c];
      if (chunk.high == nullptr) {
        walkChunk(walk, chunk.base, first, count, visit,
                  [low = chunk.lowOffsets()](size_t k) -> uint64_t { return low[k]; });
      } else {
        walkChunk(walk, chunk.base, first, count, visit,
                  [&chunk](size_t k) -> uint64_t { return chunk.offset(k); });
      }
    }
  }

  // Asks the processor for the end of cell `index`, which at(index) reads.
  // REQUIRES: index < size().
  void prefetch(size_t index) const {
    internal::prefetch(chunks_[index >> kChunkShift].lowOffsets() + (index & (kChunkCells - 1)));
  }

  // Asks the processor for the text of cell `index`, ahead of reading it.
  // REQUIRES: index < size().
  void prefetchText(size_t index) const { internal::prefetchText(at(index)); }

  // Whether appending a cell of `length` bytes takes the common path: no
  // room to make, nothing to allocate.
  bool fitsInPlace(size_t length) const {
    const uint64_t end = end_ + length;
    return (size_ & (kChunkCells - 1)) != 0 && end - tailChunkBase_ <= UINT16_MAX &&
           (length == 0 || end <= tailLimit_);
  }
  // Makes room for one more cell of `length` bytes, so that appending it
  // allocates nothing and cannot fail. Out of memory (std::bad_alloc) or
  // past the text limit (std::length_error): throws, and the cells are as
  // they were. Any append but of that cell may use the room up.
  void makeRoomFor(size_t length);

  // Appends `cell` as the last cell; on an exception, nothing changes.
  void append(std::string_view cell) {
    if (fitsInPlace(cell.size())) {
      appendInPlace(cell);
      return;
    }
    appendSlowly(cell);
  }
  // Appends `cell` as the last cell where fitsInPlace(cell.size()) holds:
  // its text follows on in the tail block, and its end fits a 16-bit offset
  // of the tail chunk. Every member is read before a byte is written, since
  // the compiler must assume the bytes may alias them.
  [[gnu::always_inline]] void appendInPlace(std::string_view cell) noexcept {
    const size_t k = size_ & (kChunkCells - 1);
    const uint64_t end = end_ + cell.size();
    // An empty cell writes no byte and may come before any block.
    char* const to = cell.empty() ? tailBytes_ : tailAt(end_);
    uint16_t* const low = tailLow_;
    uint16_t* const high = tailHigh_;
    const auto offset = static_cast<uint16_t>(end - tailChunkBase_);
    end_ = end;
    ++size_;
    copyBytes(to, cell.data(), cell.size());
    low[k] = offset;
    if (high != nullptr) {
      high[k] = 0;
    }
  }
  // Makes room in the directory of chunks for `count` more cells. The cells
  // themselves need no room made: neither their text nor their ends move.
  // Growth stays amortised: short rooms asked for again and again still
  // double the directory.
  void reserve(size_t count);
  // Appends `count` copies of `cell`; on an exception, none.
  void appendCopies(std::string_view cell, size_t count);
  // Appends `count` cells of `source` from position `from` on, copying their
  // text in runs as long as the blocks allow; on an exception, none.
  // REQUIRES: from + count <= source.size(). `source` may be this arena:
  // the room for the ends is made first, so its directory stays in place.
  void appendRange(const CellArena& source, size_t from, size_t count);
  // Keeps the first `count` cells and drops the rest, copying nothing; the
  // chunks and text blocks that no kept cell uses are freed. Allocates
  // nothing.
  // REQUIRES: count <= size().
  void truncate(size_t count) noexcept;
  // Gives back the room of the directory of chunks past what the cells use,
  // as after an append refused for want of memory, when it is more than the
  // cells use; where that needs memory there is none of, keeps it.
  void releaseSpare() noexcept;

  // Holders. An arena may be held by several columns (copies share their
  // cells) and by snapshots (CellSnapshot), each reading the first cells up
  // to a count of its own. Storage keeps one rule (Attribute, CellSnapshot):
  // a cell that a holder reads never changes, so a holder appends in place
  // only at the end of the arena, and cuts cells in place only past
  // sharedCells(), which every holder but the one whose cells end at size()
  // reads at most. A column copied raises it to the copy's count; a snapshot
  // raises it as it grows and, while no other holder raised it since, takes
  // its own raise back as it shrinks. A copy of the arena starts unshared.

  // For a table's row `row` (never 0): whether no other column claimed the
  // arena's end for it; claims it (Attribute::makeRoomFor).
  bool claimFor(uint64_t row) noexcept {
    if (claimedFor_ == row) {
      return false;
    }
    claimedFor_ = row;
    return true;
  }
  bool claimedFor(uint64_t row) const { return claimedFor_ == row; }

  // The cells that holders other than the last one may read.
  size_t sharedCells() const { return shared_; }
  // For a column copied with `count` cells: raises sharedCells() to `count`,
  // for good.
  void share(size_t count) noexcept {
    shared_ = std::max(shared_, count);
    sharedBy_ = 0;
  }
  // For the one holder of the arena: nothing is shared any more.
  void unshare() noexcept {
    shared_ = 0;
    sharedBy_ = 0;
  }
  // For the snapshot known by `id` (never 0), which reads `count` cells from
  // now on: raises sharedCells() to `count`. `floor` keeps what the other
  // holders may read, for lowerShare.
  void raiseShare(size_t count, uint64_t id, size_t& floor) noexcept {
    if (sharedBy_ != id) {
      floor = shared_;
      sharedBy_ = id;
    }
    shared_ = std::max(shared_, count);
  }
  // For the snapshot known by `id`, which reads `count` cells from now on:
  // lowers sharedCells() to that, or to `floor`, when no other holder raised
  // it since the snapshot did.
  void lowerShare(size_t count, uint64_t id, size_t floor) noexcept {
    if (sharedBy_ == id) {
      shared_ = std::max(count, floor);
    }
  }

 private:
  using Block = std::unique_ptr<char[], BlockFree>;

  // The ends of up to kChunkCells cells, as offsets from `base`.
  struct Chunk {
    // Where the text of the cell before the chunk's first ends; 0 for the first chunk.
    uint64_t base = 0;
    // kChunkCells 16-bit offsets, their low halves, in a slab.
    uint16_t* low = nullptr;
    // Null while every offset of the chunk fits 16 bits, else their high halves.
    Block high;

    const uint16_t* lowOffsets() const { return low; }
    uint64_t offset(size_t k) const {
      const uint64_t narrow = lowOffsets()[k];
      return high == nullptr
                 ? narrow
                 : narrow | (uint64_t{reinterpret_cast<const uint16_t*>(high.get())[k]} << 16);
    }
  };

  // Where forEach is in the text: the end of the last cell read, and the
  // block of the last byte of the last cell that had one.
  struct Walk {
    uint64_t previous;
    uint64_t limit;
    const char* bytes;
    uint64_t base = 0;
  };

  template <typename Visit, typename Offset>
  void walkChunk(Walk& walk, uint64_t chunkBase, size_t first, size_t count, Visit& visit,
                 Offset offset) const {
    for (size_t k = 0; k < count; ++k) {
      const uint64_t end = chunkBase + offset(k);
      if (end == walk.previous) {
        visit(first + k, kNoText);
        continue;
      }
      uint64_t start = walk.previous;
      if (end > walk.limit) {
        const size_t block = blockOf(end - 1);
        walk.base = blockBase(block);
        walk.limit = blockBase(block + 1);
        walk.bytes = blocks_[block].get();
        start = std::max(walk.previous, walk.base);
      }
      visit(first + k,
            std::string_view(walk.bytes + (start - walk.base), static_cast<size_t>(end - start)));
      walk.previous = end;
    }
  }

  // Copies `count` bytes from `from` to `to`, which do not overlap. Cells
  // are mostly short: up to 16 bytes go in two fixed-size moves that may
  // overlap each other, reading and writing no byte outside the two ranges,
  // in place of a call of memcpy.
  static void copyBytes(char* to, const char* from, size_t count) {
    if (count > 16) {
      std::memcpy(to, from, count);
      return;
    }
    copyShortBytes(to, from, count);
  }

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

  // The end of the text of cell `index`.
  // REQUIRES: index < size().
  uint64_t endOf(size_t index) const {
    const Chunk& chunk = chunks_[index >> kChunkShift];
    return chunk.base + chunk.offset(index & (kChunkCells - 1));
  }
  void appendSlowly(std::string_view cell);
  // The bulk appends' work, which may fail part of the way: the cells
  // appended until then stay, their text not always written, until
  // cutBack(count) drops them, as it drops the directory's spare room.
  // The bulk appends cut back on their own rather than make all their room
  // first: the blocks a run of cells needs follow from where each cell's
  // text lands, which only the copy's own walk of the source learns, and a
  // walk to reserve would read every end twice. What holders rely on: a
  // bulk append adds all its cells or none, and touches no cell before
  // size(); the statement journal notes whole rows only, and a column
  // counts the cells of a bulk append only once it returned.
  void appendCopiesOrSome(std::string_view cell, size_t count);
  void appendRangeOrSome(const CellArena& source, size_t from, size_t count);
  void cutBack(size_t count) noexcept;
  // Records `end` as the end of one more cell, starting a chunk or giving
  // the tail chunk its high halves as needed. Out of memory: throws
  // std::bad_alloc with nothing recorded.
  void pushEnd(uint64_t end) {
    const size_t k = size_ & (kChunkCells - 1);
    if (k == 0 || (tailHigh_ == nullptr && end - tailChunkBase_ > UINT16_MAX)) {
      makeRoomForEnd(end);
    }
    const uint64_t offset = end - tailChunkBase_;
    tailLow_[k] = static_cast<uint16_t>(offset);
    if (tailHigh_ != nullptr) {
      tailHigh_[k] = static_cast<uint16_t>(offset >> 16);
    }
    ++size_;
  }
  void makeRoomForEnd(uint64_t end);
  // Appends a chunk with base 0, its offsets cut from the slabs. Out of
  // memory: throws std::bad_alloc and adds none.
  Chunk& addChunk();
  // Slab s holds the offsets of chunks slabFirst(s) to slabFirst(s + 1) - 1.
  static constexpr size_t kFirstSlabChunks = 4;
  static constexpr size_t kSlabDoublings = 8;
  static size_t slabFirst(size_t slab) {
    const size_t doubled = std::min(slab, kSlabDoublings);
    return kFirstSlabChunks * ((size_t{1} << doubled) - 1) +
           (slab - doubled) * (kFirstSlabChunks << kSlabDoublings);
  }
  // Returns where a text of `length` bytes goes, in the tail block: at the
  // end of the text when it fits in that block, else at the start of the
  // first later block large enough, which becomes the tail block. Past the
  // text limit: throws std::length_error.
  uint64_t place(uint64_t length) {
    return end_ + length <= tailLimit_ ? end_ : placeInLaterBlock(length);
  }
  uint64_t placeInLaterBlock(uint64_t length);
  // placeInLaterBlock with the room for the end of the cell made first, so
  // that pushEnd cannot fail after the text's block is the tail.
  uint64_t placeWithRoom(uint64_t length);
  // Where place(length) puts a text that does not fit in the tail block, and
  // its block, changing nothing. Past the text limit: throws
  // std::length_error.
  uint64_t planLaterBlock(uint64_t length, size_t& block) const;
  // Allocates block `block` when it has no bytes yet; out of memory, throws
  // std::bad_alloc and nothing changes.
  void makeBlock(size_t block);
  // Makes room for the end `end` of one more cell, as pushEnd needs it.
  void makeRoomForNextEnd(uint64_t end) {
    const size_t k = size_ & (kChunkCells - 1);
    if (k == 0 || (tailHigh_ == nullptr && end - tailChunkBase_ > UINT16_MAX)) {
      makeRoomForEnd(end);
    }
  }
  char* tailAt(uint64_t position) const { return tailBytes_ + (position - tailBase_); }

  // Null for the blocks skipped by a cell too long for them.
  std::vector<Block> blocks_;
  // Chunk c holds the ends of cells c * kChunkCells on.
  std::vector<Chunk> chunks_;
  std::vector<Block> slabs_;
  size_t size_ = 0;
  // The end of the last cell's text; 0 without cells.
  uint64_t end_ = 0;
  // The last chunk with a cell in it (or the one that the next cell starts,
  // once made): its base and offsets.
  uint64_t tailChunkBase_ = 0;
  uint16_t* tailLow_ = nullptr;
  uint16_t* tailHigh_ = nullptr;
  // The block that the text ends in, where appends go: its first position,
  // the position past it (never past the text limit) and its bytes. A limit
  // of 0: not known.
  uint64_t tailBase_ = 0;
  uint64_t tailLimit_ = 0;
  char* tailBytes_ = nullptr;
  uint32_t textLimit_;
  // See sharedCells() and raiseShare: the raise and the snapshot that made
  // it last (0: a copied column, whose raise stays).
  size_t shared_ = 0;
  uint64_t sharedBy_ = 0;
  // The row whose append claimed the end last (claimFor).
  uint64_t claimedFor_ = 0;
};

// A read-only view of a column's cells as std::string_view, for code that
// must not copy them. Good until the column it came from next changes.
class CellRange {
 public:
  CellRange() = default;
  // Every cell of `arena` (none for null).
  explicit CellRange(const CellArena* arena)
      : arena_(arena), size_(arena == nullptr ? 0 : arena->size()) {}
  // The first `cells` cells of `arena`.
  // REQUIRES: cells <= arena->size().
  CellRange(const CellArena* arena, size_t cells) : arena_(arena), size_(cells) {}

  size_t size() const { return size_; }
  bool empty() const { return size() == 0; }
  // REQUIRES: index < size().
  std::string_view operator[](size_t index) const { return arena_->at(index); }
  // Asks for what operator[](index) reads first (see CellArena::prefetch).
  // REQUIRES: index < size().
  void prefetch(size_t index) const { arena_->prefetch(index); }
  // Calls visit(index, cell) for every cell, in order.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    if (size_ != 0) {
      arena_->forEach(visit, size_);
    }
  }

  // Equal sizes and equal cells, position by position.
  friend bool operator==(const CellRange& a, const CellRange& b);

 private:
  // Null for a column without cells.
  const CellArena* arena_ = nullptr;
  size_t size_ = 0;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
