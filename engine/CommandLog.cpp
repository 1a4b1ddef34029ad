#include "engine/CommandLog.h"

#include <algorithm>
#include <cstring>
#include <fstream>

void CommandLog::append(std::string_view line) {
  appendBytes(line.data(), line.size());
  appendBytes("\n", 1);
}

void CommandLog::appendBytes(const char* bytes, size_t count) {
  while (count > 0) {
    const size_t used = size_ % kBlockSize;
    if (used == 0 && size_ / kBlockSize == blocks_.size()) {
      blocks_.emplace_back(new char[kBlockSize]);
    }
    const size_t taken = std::min(count, kBlockSize - used);
    std::memcpy(blocks_.back().get() + used, bytes, taken);
    size_ += taken;
    bytes += taken;
    count -= taken;
  }
}

bool CommandLog::writeTo(std::ostream& out) const {
  size_t left = size_;
  for (const std::unique_ptr<char[]>& block : blocks_) {
    const size_t taken = std::min(left, kBlockSize);
    out.write(block.get(), static_cast<std::streamsize>(taken));
    left -= taken;
  }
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
