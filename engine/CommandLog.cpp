#include "engine/CommandLog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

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

// Reads the stored bytes of a log from the front, across its blocks.
class BlockReader {
 public:
  BlockReader(const std::vector<std::unique_ptr<char[]>>& blocks, size_t stored)
      : blocks_(blocks), left_(stored) {}

  bool done() const { return left_ == 0; }

  // A length as appendLength stored it: seven bits a byte, low bits first,
  // the high bit set on every byte but the last.
  size_t length() {
    size_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*take(1));
      value |= static_cast<size_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) {
        return value;
      }
    }
  }

  // Appends the next `count` bytes to `out`.
  void copyTo(std::string& out, size_t count) {
    while (count > 0) {
      nextBlockIfDone();
      const size_t taken = std::min(count, kBlockSize - offset_);
      out.append(take(taken), taken);
      count -= taken;
    }
  }

 private:
  static constexpr size_t kBlockSize = CommandLog::kBlockSize;

  void nextBlockIfDone() {
    if (offset_ == kBlockSize) {
      ++block_;
      offset_ = 0;
    }
  }

  // The next `count` bytes, which lie in one block.
  const char* take(size_t count) {
    nextBlockIfDone();
    const char* bytes = blocks_[block_].get() + offset_;
    offset_ += count;
    left_ -= count;
    return bytes;
  }

  const std::vector<std::unique_ptr<char[]>>& blocks_;
  size_t left_;
  size_t block_ = 0;
  size_t offset_ = 0;
};

}  // namespace

void CommandLog::append(std::string_view line) {
  const size_t shared = sharedPrefix(previous_, line);
  appendLength(shared);
  appendLength(line.size() - shared);
  appendBytes(line.data() + shared, line.size() - shared);
  // Only what differs is copied: the shared prefix is already there.
  previous_.resize(shared);
  previous_.append(line.substr(shared));
  size_ += line.size() + 1;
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
      blocks_.emplace_back(new char[kBlockSize]);
    }
    const size_t taken = std::min(count, kBlockSize - used);
    std::memcpy(blocks_.back().get() + used, bytes, taken);
    stored_ += taken;
    bytes += taken;
    count -= taken;
  }
}

bool CommandLog::writeTo(std::ostream& out) const {
  // Lines are rebuilt one after another in `line` and gathered in `chunk`,
  // which goes out about a block at a time.
  BlockReader reader(blocks_, stored_);
  std::string line;
  std::string chunk;
  chunk.reserve(kBlockSize + kBlockSize / 8);
  while (!reader.done()) {
    const size_t shared = reader.length();
    const size_t rest = reader.length();
    line.resize(shared);
    reader.copyTo(line, rest);
    chunk += line;
    chunk += '\n';
    if (chunk.size() >= kBlockSize) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  return out.good();
}

bool CommandLog::writeFile(const std::string& fileName) const {
  // No file name holds a NUL byte: opening one would write the file named by
  // the bytes before it instead.
  if (fileName.find('\0') != std::string::npos) {
    return false;
  }
  std::ofstream file(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file.is_open()) {
    return false;
  }
  writeTo(file);
  file.close();
  return !file.fail();
}
