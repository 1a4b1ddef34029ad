#include "storage/CellArena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "storage/LargeBlock.h"

namespace {

// Allocates `bytes` bytes, uninitialised, so that the pages of a large block
// are faulted in only as cells fill them; huge pages from their size up.
char* allocateBytes(uint64_t bytes) {
  if (bytes > SIZE_MAX) {
    throw std::bad_alloc();
  }
  return allocateBlock(static_cast<size_t>(bytes), bytes >= kHugePage);
}

}  // namespace

void CellArena::FreeBlock::operator()(char* block) const { freeBlock(block); }

template <typename T>
void CellArena::Segments<T>::FreeSegment::operator()(T* segment) const {
  freeBlock(reinterpret_cast<char*>(segment));
}

template <typename T>
T* CellArena::Segments<T>::allocate(size_t count) {
  return reinterpret_cast<T*>(allocateBytes(count * sizeof(T)));
}

template <typename T>
CellArena::Segments<T>::Segments(const Segments& other) : size_(other.size_) {
  segments_.resize(other.segments_.size());
  for (size_t segment = 0; segment < segments_.size(); ++segment) {
    const size_t first = firstIndex(segment);
    if (first >= size_) {
      break;
    }
    const size_t capacity = kFirst << segment;
    segments_[segment].reset(allocate(capacity));
    std::memcpy(segments_[segment].get(), other.segments_[segment].get(),
                std::min(capacity, size_ - first) * sizeof(T));
  }
}

template <typename T>
void CellArena::Segments<T>::grow() {
  const size_t segment = segmentOf(size_);
  if (segment >= segments_.size()) {
    segments_.resize(segment + 1);
  }
  const size_t capacity = kFirst << segment;
  if (!segments_[segment]) {
    segments_[segment].reset(allocate(capacity));
  }
  const size_t used = size_ - firstIndex(segment);
  tail_ = segments_[segment].get() + used;
  room_ = capacity - used;
}

template <typename T>
void CellArena::Segments<T>::truncate(size_t count) {
  size_ = count;
  // The next push finds its place again.
  tail_ = nullptr;
  room_ = 0;
}

template <typename T>
void CellArena::Segments<T>::clear() {
  segments_.clear();
  truncate(0);
}

// The two widths of ends, both needed where the header's inline code runs.
template class CellArena::Segments<uint32_t>;
template class CellArena::Segments<uint64_t>;

CellArena::CellArena(uint64_t narrowLimit) : narrowLimit_(narrowLimit) {}

CellArena::CellArena(const CellArena& other)
    : narrowEnds_(other.narrowEnds_),
      wideEnds_(other.wideEnds_),
      size_(other.size_),
      end_(other.end_),
      narrowLimit_(other.narrowLimit_),
      wide_(other.wide_) {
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

void CellArena::pushWideEnd(uint64_t end) {
  if (!wide_) {
    try {
      for (size_t i = 0; i < narrowEnds_.size(); ++i) {
        wideEnds_.push(narrowEnds_[i]);
      }
    } catch (...) {
      // Out of memory: the narrow ends stay in use, and a later try starts
      // from no wide end.
      wideEnds_.clear();
      throw;
    }
    narrowEnds_.clear();
    wide_ = true;
  }
  wideEnds_.push(end);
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
  if (block >= blocks_.size()) {
    blocks_.resize(block + 1);
  }
  if (!blocks_[block]) {
    blocks_[block].reset(allocateBytes(blockBase(block + 1) - blockBase(block)));
  }
  tailBase_ = blockBase(block);
  tailLimit_ = blockBase(block + 1);
  tailBytes_ = blocks_[block].get();
  return position;
}

void CellArena::appendCopies(std::string_view cell, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    append(cell);
  }
}

void CellArena::appendRange(const CellArena& source, size_t from, size_t count) {
  const size_t last = from + count;
  size_t next = from;
  while (next < last) {
    const uint64_t firstEnd = source.endAt(next);
    const uint64_t previous = source.startAt(next);
    if (firstEnd == previous) {
      pushEnd(end_);
      ++size_;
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
    pushEnd(position + (firstEnd - start));
    ++size_;
    ++next;
    while (next < last) {
      const uint64_t end = source.endAt(next);
      if (end > sourceLimit || position + (end - start) > limit) {
        break;
      }
      pushEnd(position + (end - start));
      ++size_;
      ++next;
      runEnd = end;
    }
    std::memcpy(tailAt(position), source.blocks_[sourceBlock].get() + (start - sourceBase),
                runEnd - start);
    end_ = position + (runEnd - start);
  }
}

void CellArena::truncate(size_t count) {
  size_ = count;
  tailLimit_ = 0;
  end_ = count == 0 ? 0 : endAt(count - 1);
  if (wide_) {
    wideEnds_.truncate(count);
  } else {
    narrowEnds_.truncate(count);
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
