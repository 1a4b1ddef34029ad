#include "storage/CellArena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace {

// Allocates `bytes` bytes, uninitialised, so that the pages of a large block
// are faulted in only as cells fill them.
char* allocateBytes(uint64_t bytes) {
  if (bytes > SIZE_MAX) {
    throw std::bad_alloc();
  }
  return allocateBlock(static_cast<size_t>(bytes), bytes >= kHugePage);
}

constexpr size_t kOffsetBytes = CellArena::kChunkCells * sizeof(uint16_t);

}  // namespace

CellArena::CellArena(const CellArena& other)
    : size_(other.size_), end_(other.end_), textLimit_(other.textLimit_) {
  blocks_.resize(other.blocks_.size());
  for (size_t block = 0; block < blocks_.size(); ++block) {
    const uint64_t base = blockBase(block);
    if (base >= end_) {
      break;
    }
    if (other.blocks_[block]) {
      blocks_[block].reset(allocateBytes(blockBase(block + 1) - base));
      std::memcpy(blocks_[block].get(), other.blocks_[block].get(),
                  std::min(end_, blockBase(block + 1)) - base);
    }
  }
  const size_t used = (size_ + kChunkCells - 1) >> kChunkShift;
  chunks_.reserve(used);
  for (size_t c = 0; c < used; ++c) {
    const Chunk& from = other.chunks_[c];
    const size_t bytes = std::min(kChunkCells, size_ - (c << kChunkShift)) * sizeof(uint16_t);
    Chunk& chunk = addChunk();
    chunk.base = from.base;
    std::memcpy(chunk.low, from.low, bytes);
    if (from.high) {
      chunk.high.reset(allocateBlock(kOffsetBytes, false));
      std::memcpy(chunk.high.get(), from.high.get(), bytes);
    }
  }
  if (!chunks_.empty()) {
    Chunk& tail = chunks_.back();
    tailChunkBase_ = tail.base;
    tailLow_ = tail.low;
    tailHigh_ = reinterpret_cast<uint16_t*>(tail.high.get());
  }
}

void CellArena::reserve(size_t count) {
  const size_t needed = (size_ + count + kChunkCells - 1) >> kChunkShift;
  if (needed > chunks_.capacity()) {
    chunks_.reserve(std::max(needed, 2 * chunks_.capacity()));
  }
}

void CellArena::makeRoomFor(size_t length) {
  // As appendSlowly, up to the writes.
  if (fitsInPlace(length)) {
    return;
  }
  size_t block = 0;
  const bool later = length != 0 && end_ + length > tailLimit_;
  const uint64_t position = later ? planLaterBlock(length, block) : end_;
  makeRoomForNextEnd(position + length);
  if (later) {
    makeBlock(block);
  }
}

void CellArena::appendSlowly(std::string_view cell) {
  // What may fail comes first, each step leaving the cells as they were.
  const uint64_t position =
      cell.empty() || end_ + cell.size() <= tailLimit_ ? end_ : placeWithRoom(cell.size());
  pushEnd(position + cell.size());
  if (!cell.empty()) {
    // `cell` may lie in this arena: its bytes stay where they are.
    std::memcpy(tailAt(position), cell.data(), cell.size());
    end_ = position + cell.size();
  }
}

uint64_t CellArena::placeWithRoom(uint64_t length) {
  size_t block = 0;
  makeRoomForNextEnd(planLaterBlock(length, block) + length);
  return placeInLaterBlock(length);
}

void CellArena::makeRoomForEnd(uint64_t end) {
  const size_t c = size_ >> kChunkShift;
  if ((size_ & (kChunkCells - 1)) == 0) {
    Chunk& chunk = c == chunks_.size() ? addChunk() : chunks_[c];
    chunk.base = size_ == 0 ? 0 : endOf(size_ - 1);
    tailChunkBase_ = chunk.base;
    tailLow_ = chunk.low;
    tailHigh_ = reinterpret_cast<uint16_t*>(chunk.high.get());
  }
  if (tailHigh_ == nullptr && end - tailChunkBase_ > UINT16_MAX) {
    // The offsets already there fit 16 bits: their high halves are zero.
    Chunk& chunk = chunks_[c];
    chunk.high.reset(allocateBlock(kOffsetBytes, false));
    std::memset(chunk.high.get(), 0, kOffsetBytes);
    tailHigh_ = reinterpret_cast<uint16_t*>(chunk.high.get());
  }
}

CellArena::Chunk& CellArena::addChunk() {
  const size_t c = chunks_.size();
  if (chunks_.size() == chunks_.capacity()) {
    constexpr size_t kFirstChunks = 16;
    chunks_.reserve(std::max(kFirstChunks, 2 * chunks_.capacity()));
  }
  if (c == slabFirst(slabs_.size())) {
    const size_t slab = slabs_.size();
    const size_t bytes = (slabFirst(slab + 1) - slabFirst(slab)) * kOffsetBytes;
    Block block(allocateBlock(bytes, bytes >= kHugePage));
    slabs_.push_back(std::move(block));
  }
  const size_t slab = slabs_.size() - 1;
  Chunk& chunk = chunks_.emplace_back();
  chunk.low = reinterpret_cast<uint16_t*>(slabs_[slab].get()) + (c - slabFirst(slab)) * kChunkCells;
  return chunk;
}

uint64_t CellArena::planLaterBlock(uint64_t length, size_t& block) const {
  uint64_t position = end_;
  block = blockOf(position);
  if (position + length > blockBase(block + 1)) {
    do {
      ++block;
    } while (blockBase(block + 1) - blockBase(block) < length);
    position = blockBase(block);
  }
  if (position + length > textLimit_) {
    throw std::length_error("a column's text would pass the limit of its 32-bit ends");
  }
  return position;
}

void CellArena::makeBlock(size_t block) {
  if (block >= blocks_.size()) {
    blocks_.resize(block + 1);
  }
  if (!blocks_[block]) {
    blocks_[block].reset(allocateBytes(blockBase(block + 1) - blockBase(block)));
  }
}

uint64_t CellArena::placeInLaterBlock(uint64_t length) {
  size_t block = 0;
  const uint64_t position = planLaterBlock(length, block);
  makeBlock(block);
  tailBase_ = blockBase(block);
  tailLimit_ = std::min(blockBase(block + 1), uint64_t{textLimit_});
  tailBytes_ = blocks_[block].get();
  return position;
}

// The bulk appends start on a cache line, so that their inner loops lie the
// same way whatever code comes before them: BM_Product/1000000 of
// bench/Algebra_bench moved by 10% between builds whose code differed only
// in where these functions began.
[[gnu::aligned(64)]] void CellArena::appendCopies(std::string_view cell, size_t count) {
  const size_t before = size_;
  try {
    appendCopiesOrSome(cell, count);
  } catch (...) {
    cutBack(before);
    throw;
  }
}

[[gnu::aligned(64)]] void CellArena::appendCopiesOrSome(std::string_view cell, size_t count) {
  reserve(count);
  if (cell.empty()) {
    for (; count > 0; --count) {
      pushEnd(end_);
    }
    return;
  }
  // As many copies as the tail block holds go in one loop, their ends a
  // chunk at a time. `cell` may lie in this arena: the copies go after its
  // bytes. Each step that may fail comes before the cells it counts: the
  // block before the copies that go in it, the room for their ends before
  // the copies.
  const size_t length = cell.size();
  while (count > 0) {
    uint64_t position = end_ + length <= tailLimit_ ? end_ : placeWithRoom(length);
    size_t fit = std::min(count, static_cast<size_t>((tailLimit_ - position) / length));
    char* out = tailAt(position);
    while (fit > 0) {
      const size_t k = size_ & (kChunkCells - 1);
      const size_t n = std::min(fit, kChunkCells - k);
      const uint64_t last = position + n * length;
      if (k == 0 || (tailHigh_ == nullptr && last - tailChunkBase_ > UINT16_MAX)) {
        makeRoomForEnd(last);
      }
      uint64_t offset = position - tailChunkBase_;
      uint16_t* low = tailLow_ + k;
      for (size_t j = 0; j < n; ++j) {
        std::memcpy(out, cell.data(), length);
        out += length;
        offset += length;
        low[j] = static_cast<uint16_t>(offset);
      }
      if (tailHigh_ != nullptr) {
        offset = position - tailChunkBase_;
        for (size_t j = 0; j < n; ++j) {
          offset += length;
          tailHigh_[k + j] = static_cast<uint16_t>(offset >> 16);
        }
      }
      size_ += n;
      end_ = last;
      position = last;
      fit -= n;
      count -= n;
    }
  }
}

// Starts on a cache line, as appendCopies.
[[gnu::aligned(64)]] void CellArena::appendRange(const CellArena& source, size_t from,
                                                 size_t count) {
  const size_t before = size_;
  try {
    appendRangeOrSome(source, from, count);
  } catch (...) {
    cutBack(before);
    throw;
  }
}

[[gnu::aligned(64)]] void CellArena::appendRangeOrSome(const CellArena& source, size_t from,
                                                       size_t count) {
  reserve(count);
  const size_t last = from + count;
  size_t next = from;
  while (next < last) {
    const uint64_t firstEnd = source.endOf(next);
    const uint64_t previous = next == 0 ? 0 : source.endOf(next - 1);
    if (firstEnd == previous) {
      pushEnd(end_);
      ++next;
      continue;
    }
    // A run: the cells whose text follows on in one source block and fits
    // in one block here, copied with one memcpy. The room for its first end
    // comes before its block; the ends after the first may need more room,
    // which, when it fails, leaves the run's cells counted and their text
    // unwritten (see above).
    const size_t sourceBlock = blockOf(firstEnd - 1);
    const uint64_t sourceBase = blockBase(sourceBlock);
    const uint64_t sourceLimit = blockBase(sourceBlock + 1);
    const uint64_t start = std::max(previous, sourceBase);
    const uint64_t position =
        end_ + (firstEnd - start) <= tailLimit_ ? end_ : placeWithRoom(firstEnd - start);
    const uint64_t limit = tailLimit_;
    // A cell ending at `end` in the source ends at end + shift here
    // (modulo 2^64, as position may lie before start).
    const uint64_t shift = position - start;
    uint64_t runEnd = firstEnd;
    pushEnd(firstEnd + shift);
    end_ = firstEnd + shift;
    ++next;
    bool runGoesOn = true;
    while (runGoesOn && next < last) {
      const size_t k = size_ & (kChunkCells - 1);
      const Chunk& from = source.chunks_[next >> kChunkShift];
      const size_t sourceK = next & (kChunkCells - 1);
      // A stretch within one chunk of the source and one here.
      const size_t n = std::min({last - next, kChunkCells - sourceK, kChunkCells - k});
      size_t j = 0;
      if (k != 0) {
        for (; j < n; ++j) {
          const uint64_t end = from.base + from.offset(sourceK + j);
          const uint64_t target = end + shift;
          if (end > sourceLimit || target > limit) {
            runGoesOn = false;
            break;
          }
          const uint64_t offset = target - tailChunkBase_;
          if (tailHigh_ == nullptr) {
            if (offset > UINT16_MAX) {
              break;
            }
          } else {
            tailHigh_[k + j] = static_cast<uint16_t>(offset >> 16);
          }
          tailLow_[k + j] = static_cast<uint16_t>(offset);
          runEnd = end;
        }
        size_ += j;
        next += j;
        end_ = runEnd + shift;
      }
      if (runGoesOn && j < n) {
        // A new chunk here, or high halves: one cell the slow way.
        const uint64_t end = source.endOf(next);
        if (end > sourceLimit || end + shift > limit) {
          break;
        }
        pushEnd(end + shift);
        ++next;
        runEnd = end;
        end_ = runEnd + shift;
      }
    }
    std::memcpy(tailAt(position), source.blocks_[sourceBlock].get() + (start - sourceBase),
                runEnd - start);
  }
}

void CellArena::truncate(size_t count) noexcept {
  size_ = count;
  end_ = count == 0 ? 0 : endOf(count - 1);
  // Chunks and blocks that hold nothing kept go; shrinking a vector of
  // them only destroys its last elements.
  const size_t used = (count + kChunkCells - 1) >> kChunkShift;
  while (chunks_.size() > used) {
    chunks_.pop_back();
  }
  while (!slabs_.empty() && slabFirst(slabs_.size() - 1) >= used) {
    slabs_.pop_back();
  }
  while (!blocks_.empty() && blockBase(blocks_.size() - 1) >= end_) {
    blocks_.pop_back();
  }
  if (!chunks_.empty()) {
    Chunk& tail = chunks_.back();
    // Offsets grow within a chunk: when the last kept one fits 16 bits, all do.
    if (tail.high && end_ - tail.base <= UINT16_MAX) {
      tail.high.reset();
    }
    tailChunkBase_ = tail.base;
    tailLow_ = tail.low;
    tailHigh_ = reinterpret_cast<uint16_t*>(tail.high.get());
  }
  tailLimit_ = 0;
}

void CellArena::cutBack(size_t count) noexcept {
  truncate(count);
  releaseSpare();
}

void CellArena::releaseSpare() noexcept {
  if (chunks_.empty()) {
    std::vector<Chunk>().swap(chunks_);
    return;
  }
  // As much room again as there are chunks is what one growth of the
  // directory leaves: it stays, so that an append refused again and again
  // does not copy the directory twice each time.
  if (chunks_.capacity() <= 2 * chunks_.size()) {
    return;
  }
  try {
    chunks_.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // The room stays; it is used again as the column grows.
  }
}

bool operator==(const CellRange& a, const CellRange& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
