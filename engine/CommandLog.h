#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../storage/Export.h"
#include "../storage/LargeBlock.h"

namespace dbshell::internal {

// A CommandLog is the log of the lines a run received; saving writes them in
// order, every line followed by "\n". Lines mostly begin alike (a million
// INSERTs into one table share their first thirty bytes or so), so each line
// is stored as the length of the prefix it shares with a reference line, a
// mark when it becomes the reference itself, then the length and the bytes
// of the rest. The stored bytes fill blocks of a fixed size that are never
// moved, so the log grows without copying what it holds; an entry may run on
// from one block into the next.
//
// What the prefixes pay, on the 1M INSERTs of bench/shell_vs_sqlite.sh
// against a build that stores every line whole (hyperfine, 6 rounds of 5
// runs, the builds alternating, pinned to one core; peak from
// /usr/bin/time): a peak of 76.4 MiB against 104.5 MiB, in 0.158 s against
// 0.156 s, and 0.205 s against 0.205 s with a SAVE of the log at the end.
class DBSHELL_EXPORT CommandLog {
 public:
  // One huge page, which the blocks after the first are advised to use.
  static constexpr size_t kBlockSize = kHugePage;

  CommandLog() = default;
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;

  // What rollback puts back: the log as it stood when mark() was called.
  struct Mark {
    size_t stored = 0;
    size_t size = 0;
    size_t references = 0;
  };

  // Appends `line` and a "\n". Out of memory: throws std::bad_alloc and
  // the log is as it was.
  void append(std::string_view line);
  Mark mark() const noexcept { return {stored_, size_, references_}; }
  // Removes the lines appended since `mark`, putting the size, the stored
  // bytes and the reference back as they were; allocates nothing. When more
  // than one of those lines became the reference, the next line appended
  // starts a new one instead, which writes the same bytes.
  // REQUIRES: the log was not rolled back past `mark` since it was taken.
  void rollback(const Mark& mark) noexcept;
  // The number of bytes that writing gives, the "\n"s included.
  size_t size() const { return size_; }
  // The number of bytes stored for them, in blocks.
  size_t storedSize() const { return stored_; }
  // Writes every line, in order and each followed by "\n", to `out`;
  // returns whether `out` is still good.
  bool writeTo(std::ostream& out) const;
  // Replaces the file `fileName` with the log, whole or not at all (see
  // replaceFile). Returns false when the file cannot be written, or when its
  // name holds a NUL byte.
  bool writeFile(const std::string& fileName) const;

 private:
  void appendBytes(const char* bytes, size_t count);
  void appendLength(size_t length);
  // Frees the blocks past the stored bytes, so that the next byte goes into
  // a new block exactly when the last one is full.
  void dropUnusedBlocks() noexcept;

  std::vector<std::unique_ptr<char[], BlockFree>> blocks_;
  size_t stored_ = 0;
  size_t size_ = 0;
  // The reference line, which each line appended is compared with (empty:
  // the next line shares nothing), and the one before it, which rollback
  // puts back while `previousKept_`. A new reference is built in `spare_`,
  // which counts for nothing, before it replaces the others.
  std::string reference_;
  std::string previousReference_;
  std::string spare_;
  bool previousKept_ = false;
  // How many times the reference changed: which reference a mark saw.
  size_t references_ = 0;
};

}  // namespace dbshell::internal
