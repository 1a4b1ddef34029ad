#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A CommandLog is the log of the lines a run received, kept as the bytes of
// the file that saving writes: every line followed by "\n". The bytes fill
// blocks of a fixed size that are never moved, so the log grows without
// copying what it holds; a line may run on from one block into the next.
class CommandLog {
 public:
  static constexpr size_t kBlockSize = size_t{1} << 20;

  CommandLog() = default;
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;

  // Appends `line` and a "\n".
  void append(std::string_view line);
  // The number of bytes held, the "\n"s included.
  size_t size() const { return size_; }
  // Writes every byte held, in order, to `out`; returns whether `out` is still good.
  bool writeTo(std::ostream& out) const;
  // Writes the log to the file `fileName`, replacing it. Returns false when
  // the file cannot be written, or when its name holds a NUL byte.
  bool writeFile(const std::string& fileName) const;

 private:
  void appendBytes(const char* bytes, size_t count);

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t size_ = 0;
};
