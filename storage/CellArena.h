#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "Export.h"
#include "Prefetch.h"

// A CellArena holds the cells of one column as bytes: the text of every cell
// in byte blocks and, per cell, the end of its text. Blocks double in size and
// are never moved or resized, so growth copies nothing that is stored, and a
// view of a cell stays good while cells are appended. Each cell lies whole in
// one block. Ends take 4 bytes each; once the text passes `narrowLimit`
// bytes (4 GiB) they are copied, once, into ends of 8 bytes each.
class DBSHELL_EXPORT CellArena {
 public:
  // What an empty cell reads: no bytes, at an address that is not null.
  static constexpr std::string_view kNoText = "";

  explicit CellArena(uint64_t narrowLimit = UINT32_MAX);
  CellArena(const CellArena& other);
  CellArena& operator=(const CellArena& other) = delete;

  size_t size() const { return size_; }
  // Returns the cell at `index`, in place.
  // REQUIRES: index < size().
  std::string_view at(size_t index) const {
    const uint64_t end = endAt(index);
    const uint64_t previous = startAt(index);
    if (end == previous) {
      return kNoText;
    }
    // A cell that did not fit after the one before starts its block.
    const size_t block = blockOf(end - 1);
    const uint64_t base = blockBase(block);
    const uint64_t start = previous > base ? previous : base;
    return {blocks_[block].get() + (start - base), static_cast<size_t>(end - start)};
  }

  // Calls visit(index, cell) for every cell, in order: the fast way through
  // all cells, walking the ends and blocks in step.
  template <typename Visit>
  void forEach(Visit&& visit) const {
    if (wide_) {
      forEachIn(wideEnds_, visit);
    } else {
      forEachIn(narrowEnds_, visit);
    }
  }

  // Asks the processor for the end of cell `index`, which at(index) reads.
  // REQUIRES: index < size().
  void prefetch(size_t index) const {
    if (wide_) {
      wideEnds_.prefetch(index);
    } else {
      narrowEnds_.prefetch(index);
    }
  }

  // Appends `cell` as the last cell.
  void append(std::string_view cell) {
    if (!cell.empty()) {
      // `cell` may lie in this arena: its bytes stay where they are.
      const uint64_t position = place(cell.size());
      std::memcpy(tailAt(position), cell.data(), cell.size());
      end_ = position + cell.size();
    }
    pushEnd(end_);
    ++size_;
  }
  // Appends `count` copies of `cell`.
  void appendCopies(std::string_view cell, size_t count);
  // Appends `count` cells of `source` from position `from` on, copying their
  // text in runs as long as the blocks allow.
  // REQUIRES: from + count <= source.size(); `source` is another arena.
  void appendRange(const CellArena& source, size_t from, size_t count);
  // Keeps the first `count` cells and drops the rest; blocks stay allocated.
  // REQUIRES: count <= size().
  void truncate(size_t count);
  // Whether the ends are kept in 8 bytes each.
  bool wide() const { return wide_; }

 private:
  // The position of the highest bit set in `value`.
  // REQUIRES: value > 0.
  static size_t highestBit(uint64_t value) {
    return 63 - static_cast<size_t>(__builtin_clzll(value));
  }

  // An array of T in segments that double in size, the first of kFirst
  // entries: index i is found by arithmetic, and no entry ever moves.
  template <typename T>
  class Segments {
   public:
    Segments() = default;
    Segments(const Segments& other);
    Segments& operator=(const Segments& other) = delete;

    T operator[](size_t index) const {
      const size_t segment = segmentOf(index);
      return segments_[segment].get()[index - firstIndex(segment)];
    }
    void prefetch(size_t index) const {
      const size_t segment = segmentOf(index);
      ::prefetch(&segments_[segment].get()[index - firstIndex(segment)]);
    }
    void push(T value) {
      if (room_ == 0) {
        grow();
      }
      *tail_++ = value;
      --room_;
      ++size_;
    }
    size_t size() const { return size_; }
    // Calls visit(value) for every entry, in order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
      for (size_t segment = 0, first = 0; first < size_; ++segment) {
        const size_t count = std::min(kFirst << segment, size_ - first);
        const T* entries = segments_[segment].get();
        for (size_t k = 0; k < count; ++k) {
          visit(entries[k]);
        }
        first += count;
      }
    }
    void truncate(size_t count);
    void clear();

   private:
    static constexpr size_t kShift = 4;
    static constexpr size_t kFirst = size_t{1} << kShift;
    static size_t segmentOf(size_t index) { return highestBit((index >> kShift) + 1); }
    static size_t firstIndex(size_t segment) { return kFirst * ((size_t{1} << segment) - 1); }
    void grow();

    struct FreeSegment {
      void operator()(T* segment) const;
    };
    static T* allocate(size_t count);

    std::vector<std::unique_ptr<T, FreeSegment>> segments_;
    size_t size_ = 0;
    T* tail_ = nullptr;
    size_t room_ = 0;
  };

  // Block b holds the text positions [blockBase(b), blockBase(b + 1)).
  static constexpr uint64_t kFirstBlockShift = 6;
  static uint64_t blockBase(size_t block) {
    return ((uint64_t{1} << block) - 1) << kFirstBlockShift;
  }
  static size_t blockOf(uint64_t position) {
    return highestBit((position >> kFirstBlockShift) + 1);
  }
  template <typename T, typename Visit>
  void forEachIn(const Segments<T>& ends, Visit& visit) const {
    size_t index = 0;
    uint64_t previous = 0;
    // The block of the last byte of the last cell that had one.
    uint64_t base = 0;
    uint64_t limit = blockBase(1);
    const char* bytes = blocks_.empty() ? nullptr : blocks_[0].get();
    ends.forEach([&](uint64_t end) {
      if (end == previous) {
        visit(index++, kNoText);
        return;
      }
      uint64_t start = previous;
      if (end > limit) {
        const size_t block = blockOf(end - 1);
        base = blockBase(block);
        limit = blockBase(block + 1);
        bytes = blocks_[block].get();
        start = std::max(previous, base);
      }
      visit(index++, std::string_view(bytes + (start - base), static_cast<size_t>(end - start)));
      previous = end;
    });
  }
  uint64_t endAt(size_t index) const { return wide_ ? wideEnds_[index] : narrowEnds_[index]; }
  uint64_t startAt(size_t index) const { return index == 0 ? 0 : endAt(index - 1); }
  void pushEnd(uint64_t end) {
    if (!wide_ && end <= narrowLimit_) {
      narrowEnds_.push(static_cast<uint32_t>(end));
    } else {
      pushWideEnd(end);
    }
  }
  void pushWideEnd(uint64_t end);
  // Returns where a text of `length` bytes goes, in the tail block: at the
  // end of the text when it fits in that block, else at the start of the
  // first later block large enough, which becomes the tail block.
  uint64_t place(uint64_t length) {
    return end_ + length <= tailLimit_ ? end_ : placeInLaterBlock(length);
  }
  uint64_t placeInLaterBlock(uint64_t length);
  char* tailAt(uint64_t position) const { return tailBytes_ + (position - tailBase_); }

  struct FreeBlock {
    void operator()(char* block) const;
  };
  // Null for the blocks skipped by a cell too long for them.
  std::vector<std::unique_ptr<char[], FreeBlock>> blocks_;
  Segments<uint32_t> narrowEnds_;
  Segments<uint64_t> wideEnds_;
  size_t size_ = 0;
  // The end of the last cell's text; 0 without cells.
  uint64_t end_ = 0;
  // The block that the text ends in, where appends go: its first position,
  // the position past it and its bytes. A limit of 0: not known.
  uint64_t tailBase_ = 0;
  uint64_t tailLimit_ = 0;
  char* tailBytes_ = nullptr;
  uint64_t narrowLimit_;
  bool wide_ = false;
};

// A read-only view of a column's cells as std::string_view, for code that
// must not copy them. Good until the column it came from next changes.
class CellRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    Iterator(const CellArena* arena, size_t index) : arena_(arena), index_(index) {}
    std::string_view operator*() const { return arena_->at(index_); }
    std::string_view operator[](difference_type offset) const {
      return arena_->at(index_ + static_cast<size_t>(offset));
    }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    Iterator& operator--() {
      --index_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --index_;
      return before;
    }
    Iterator& operator+=(difference_type offset) {
      index_ += static_cast<size_t>(offset);
      return *this;
    }
    Iterator& operator-=(difference_type offset) {
      index_ -= static_cast<size_t>(offset);
      return *this;
    }
    friend Iterator operator+(Iterator it, difference_type offset) { return it += offset; }
    friend Iterator operator+(difference_type offset, Iterator it) { return it += offset; }
    friend Iterator operator-(Iterator it, difference_type offset) { return it -= offset; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

   private:
    const CellArena* arena_ = nullptr;
    size_t index_ = 0;
  };

  CellRange() = default;
  explicit CellRange(const CellArena* arena) : arena_(arena) {}

  size_t size() const { return arena_ == nullptr ? 0 : arena_->size(); }
  bool empty() const { return size() == 0; }
  // REQUIRES: index < size().
  std::string_view operator[](size_t index) const { return arena_->at(index); }
  Iterator begin() const { return Iterator(arena_, 0); }
  Iterator end() const { return Iterator(arena_, size()); }
  // Calls visit(index, cell) for every cell, in order; faster than the iterators.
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
