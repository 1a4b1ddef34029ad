#include "storage/CellArena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace dbshell::internal {

namespace {

// Allocates `bytes` bytes, uninitialised, so that the pages of a large block
// are faulted in only as cells fill them.
char* allocateBytes(uint64_t bytes) {
  if (bytes > SIZE_MAX) {
    throw std::bad_alloc();
  }
  return allocateBlock(static_cast<size_t>(bytes), bytes >= kHugePage);
}

}  // namespace

CellArena::CellArena(const CellArena& other)
    : ends_(other.ends_), end_(other.end_), textLimit_(other.textLimit_) {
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
}

void CellArena::growEnds(size_t count) {
  constexpr size_t kFirstEnds = 16;
  ends_.reserve(std::max({ends_.size() + count, 2 * ends_.capacity(), kFirstEnds}));
}

uint64_t CellArena::placeInLaterBlock(uint64_t length) {
  uint64_t position = end_;
  size_t block = blockOf(position);
  if (position + length > blockBase(block + 1)) {
    do {
      ++block;
    } while (blockBase(block + 1) - blockBase(block) < length);
    position = blockBase(block);
  }
  if (position + length > textLimit_) {
    throw std::length_error("a column's text would pass the limit of its 32-bit ends");
  }
  if (block >= blocks_.size()) {
    blocks_.resize(block + 1);
  }
  if (!blocks_[block]) {
    blocks_[block].reset(allocateBytes(blockBase(block + 1) - blockBase(block)));
  }
  tailBase_ = blockBase(block);
  tailLimit_ = std::min(blockBase(block + 1), uint64_t{textLimit_});
  tailBytes_ = blocks_[block].get();
  return position;
}

void CellArena::appendCopies(std::string_view cell, size_t count) {
  const size_t before = size();
  try {
    roomForEnds(count);
    if (cell.empty()) {
      ends_.insert(ends_.end(), count, static_cast<uint32_t>(end_));
      return;
    }
    // As many copies as the tail block holds go in one loop without checks.
    // `cell` may lie in this arena: the copies go after its bytes.
    const size_t length = cell.size();
    while (count > 0) {
      uint64_t position = place(length);
      const size_t fit = std::min(count, static_cast<size_t>((tailLimit_ - position) / length));
      char* out = tailAt(position);
      for (size_t k = 0; k < fit; ++k) {
        std::memcpy(out, cell.data(), length);
        out += length;
        position += length;
        ends_.push_back(static_cast<uint32_t>(position));
      }
      end_ = position;
      count -= fit;
    }
  } catch (...) {
    truncate(before);
    throw;
  }
}

void CellArena::appendRange(const CellArena& source, size_t from, size_t count) {
  const size_t before = size();
  try {
    roomForEnds(count);
    const size_t last = from + count;
    size_t next = from;
    while (next < last) {
      const uint64_t firstEnd = source.ends_[next];
      const uint64_t previous = next == 0 ? 0 : source.ends_[next - 1];
      if (firstEnd == previous) {
        ends_.push_back(static_cast<uint32_t>(end_));
        ++next;
        continue;
      }
      // A run: the cells whose text follows on in one source block and fits
      // in one block here, copied with one memcpy.
      const size_t sourceBlock = blockOf(firstEnd - 1);
      const uint64_t sourceBase = blockBase(sourceBlock);
      const uint64_t sourceLimit = blockBase(sourceBlock + 1);
      const uint64_t start = std::max(previous, sourceBase);
      const uint64_t position = place(firstEnd - start);
      const uint64_t limit = tailLimit_;
      uint64_t runEnd = firstEnd;
      ends_.push_back(static_cast<uint32_t>(position + (firstEnd - start)));
      ++next;
      while (next < last) {
        const uint64_t end = source.ends_[next];
        if (end > sourceLimit || position + (end - start) > limit) {
          break;
        }
        ends_.push_back(static_cast<uint32_t>(position + (end - start)));
        ++next;
        runEnd = end;
      }
      std::memcpy(tailAt(position), source.blocks_[sourceBlock].get() + (start - sourceBase),
                  runEnd - start);
      end_ = position + (runEnd - start);
    }
  } catch (...) {
    truncate(before);
    throw;
  }
}

void CellArena::truncate(size_t count) noexcept {
  // Shrinking moves no end, so the ends allocate nothing.
  ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(count), ends_.end());
  end_ = count == 0 ? 0 : ends_[count - 1];
  tailLimit_ = 0;
  // A block is used while some text lies before its end; the ones past the
  // block that the text ends in are not.
  const size_t used = end_ == 0 ? 0 : blockOf(end_ - 1) + 1;
  while (blocks_.size() > used) {
    blocks_.pop_back();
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

}  // namespace dbshell::internal
