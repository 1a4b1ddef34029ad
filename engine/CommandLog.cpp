#include "engine/CommandLog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/FileReplace.h"

namespace dbshell::internal {

namespace {

// The length of the prefix that `a` and `b` share, compared eight bytes at a
// time while both have them.
size_t sharedPrefix(std::string_view a, std::string_view b) {
  const size_t limit = std::min(a.size(), b.size());
  size_t i = 0;
  while (i + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      break;
    }
    i += 8;
  }
  while (i < limit && a[i] == b[i]) {
    ++i;
  }
  return i;
}

// Copies at least `count` bytes in steps of kStep: writes up to kStep - 1
// bytes past out + count and reads as many past in + count. The lines of a
// log are short, and a few fixed-size moves beat a call of memcpy for each.
constexpr size_t kStep = 16;
void copyInSteps(char* out, const char* in, size_t count) {
  for (size_t i = 0; i < count; i += kStep) {
    std::memcpy(out + i, in + i, kStep);
  }
}

// Reads the stored bytes of a log from the front, across its blocks. The
// common case, an entry that lies whole in one block, is read in place.
class BlockReader {
 public:
  BlockReader(const std::vector<std::unique_ptr<char[], BlockFree>>& blocks, size_t stored)
      : blocks_(blocks), left_(stored) {}

  bool done() const { return left_ == 0 && next_ == end_; }

  // A length as appendLength stored it: seven bits a byte, low bits first,
  // the high bit set on every byte but the last.
  size_t length() {
    if (next_ != end_ && static_cast<unsigned char>(*next_) < 0x80) {
      return static_cast<unsigned char>(*next_++);
    }
    size_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*take(1));
      value |= static_cast<size_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) {
        return value;
      }
    }
  }

  // Copies the next `count` bytes to `out`, which has kStep - 1 bytes of
  // room past them.
  void copyTo(char* out, size_t count) {
    if (count + kStep <= static_cast<size_t>(end_ - next_)) {
      copyInSteps(out, next_, count);
      next_ += count;
      return;
    }
    while (count > 0) {
      if (next_ == end_) {
        nextBlock();
      }
      const size_t taken = std::min(count, static_cast<size_t>(end_ - next_));
      std::memcpy(out, next_, taken);
      next_ += taken;
      out += taken;
      count -= taken;
    }
  }

 private:
  // The next `count` bytes, which lie in one block.
  const char* take(size_t count) {
    if (next_ == end_) {
      nextBlock();
    }
    const char* bytes = next_;
    next_ += count;
    return bytes;
  }

  void nextBlock() {
    const size_t size = std::min(left_, CommandLog::kBlockSize);
    next_ = blocks_[block_++].get();
    end_ = next_ + size;
    left_ -= size;
  }

  const std::vector<std::unique_ptr<char[], BlockFree>>& blocks_;
  size_t left_;  // stored bytes in the blocks not yet begun
  size_t block_ = 0;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

}  // namespace

void CommandLog::append(std::string_view line) {
  const size_t shared = sharedPrefix(reference_, line);
  // A line that shares under a quarter of its bytes with the reference
  // becomes the reference for the lines after it.
  const bool newReference = shared * 4 < line.size();
  // Nothing that counts changes before the bytes are stored: the new
  // reference is built apart, and stored bytes past the old end are undone.
  if (newReference) {
    spare_.assign(line);
  }
  const size_t stored = stored_;
  try {
    appendLength(shared * 2 + (newReference ? 1 : 0));
    appendLength(line.size() - shared);
    appendBytes(line.data() + shared, line.size() - shared);
  } catch (...) {
    stored_ = stored;
    dropUnusedBlocks();
    throw;
  }
  if (newReference) {
    previousReference_.swap(reference_);
    reference_.swap(spare_);
    previousKept_ = true;
    ++references_;
  }
  size_ += line.size() + 1;
}

void CommandLog::rollback(const Mark& mark) noexcept {
  stored_ = mark.stored;
  size_ = mark.size;
  if (references_ != mark.references) {
    // A reference the log no longer has would encode later lines against
    // bytes it does not hold; an empty one shares nothing with any line.
    if (references_ == mark.references + 1 && previousKept_) {
      reference_.swap(previousReference_);
    } else {
      reference_.clear();
    }
    previousKept_ = false;
    references_ = mark.references;
  }
  dropUnusedBlocks();
}

void CommandLog::dropUnusedBlocks() noexcept {
  const size_t used = (stored_ + kBlockSize - 1) / kBlockSize;
  while (blocks_.size() > used) {
    blocks_.pop_back();
  }
}

void CommandLog::appendLength(size_t length) {
  char bytes[10];
  size_t count = 0;
  while (length >= 0x80) {
    bytes[count++] = static_cast<char>((length & 0x7f) | 0x80);
    length >>= 7;
  }
  bytes[count++] = static_cast<char>(length);
  appendBytes(bytes, count);
}

void CommandLog::appendBytes(const char* bytes, size_t count) {
  while (count > 0) {
    const size_t used = stored_ % kBlockSize;
    if (used == 0 && stored_ / kBlockSize == blocks_.size()) {
      // The first block keeps small pages, so that a short session stays small.
      // Held before the list grows, so that a list that cannot grow frees it.
      std::unique_ptr<char[], BlockFree> block(allocateBlock(kBlockSize, !blocks_.empty()));
      blocks_.push_back(std::move(block));
    }
    const size_t taken = std::min(count, kBlockSize - used);
    std::memcpy(blocks_.back().get() + used, bytes, taken);
    stored_ += taken;
    bytes += taken;
    count -= taken;
  }
}

bool CommandLog::writeTo(std::ostream& out) const {
  // Lines are rebuilt one after another in a buffer small enough to stay in
  // the processor's cache, which goes out whenever the next line would not
  // fit. Each prefix comes from the reference, kept apart: it was written
  // long before, so reading it back does not wait on the stores just made.
  // Past their contents both arrays have room for the copies' overrun.
  BlockReader reader(blocks_, stored_);
  std::vector<char> reference(kStep);
  std::vector<char> buffer((size_t{1} << 18) + kStep);
  size_t fill = 0;
  while (!reader.done()) {
    const size_t code = reader.length();
    const size_t shared = code / 2;
    const size_t length = shared + reader.length();
    if (fill + length + 1 + kStep > buffer.size()) {
      out.write(buffer.data(), static_cast<std::streamsize>(fill));
      fill = 0;
      if (length + 1 + kStep > buffer.size()) {
        buffer.resize(length + 1 + kStep);
      }
    }
    char* line = buffer.data() + fill;
    copyInSteps(line, reference.data(), shared);
    reader.copyTo(line + shared, length - shared);
    line[length] = '\n';
    if (code % 2 == 1) {
      if (length + kStep > reference.size()) {
        reference.resize(length + kStep);
      }
      std::memcpy(reference.data(), line, length);
    }
    fill += length + 1;
  }
  out.write(buffer.data(), static_cast<std::streamsize>(fill));
  return out.good();
}

bool CommandLog::writeFile(const std::string& fileName) const {
  // No file name holds a NUL byte: opening one would write the file named by
  // the bytes before it instead.
  if (fileName.find('\0') != std::string::npos) {
    return false;
  }
  return replaceFile(fileName, [this](std::ostream& out) { return writeTo(out); });
}

}  // namespace dbshell::internal
