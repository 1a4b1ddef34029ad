#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../storage/Export.h"
#include "../storage/LargeBlock.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

// A CommandLog is the log of the lines a run received; saving writes them in
// order, every line followed by "\n". Lines mostly begin alike (a million
// INSERTs into one table share their first thirty bytes or so), so each line
// is stored as the length of the prefix it shares with a reference line, a
// mark when it becomes the reference itself, then the length and the bytes
// of the rest. The stored bytes fill blocks of kBlockSize; an entry may run
// on from one block into the next. Every full block is compressed with LZ4
// into an allocation of its own size, and the one block buffer left raw is
// reused for the next block, so the log holds one raw block at most.
//
// Only lines up to kMaxReference bytes become the reference, so that writing
// the log takes a few fixed buffers, whatever the longest line: a longer
// line streams from the blocks to the output.
//
// LZ4 rather than zstd: its fast mode packs and unpacks several times faster,
// which keeps SAVE near its old cost, and on these stored bytes it gives up
// only a few MiB per million lines to zstd. Figures, Release, pinned to one
// core on a shared machine (times noisy), peak from /usr/bin/time, the
// largest of 3 runs, against the build before compression, sqlite3
// :memory: (one transaction) and the yardstick's floor (raw / zstd / lz4):
//   1M INSERTs of bench/shell_vs_sqlite.sh: 57 MiB against 76; sqlite 35;
//     floor 97 / 38 / 49.
//   1M repeating INSERTs ("v{i}", "w{i%977}", "x{i%13}"): 45 MiB against
//     59; sqlite 27; floor 82 / 32 / 38.
//   10M repeating INSERTs, one run each: 360 MiB against 549.
//   SAVE of the 1M-line log (bench/Save_bench, /dev/shm, 5 repetitions):
//     63 to 69 ms of CPU against 52 to 56.
// Each peak holds the shell's 4 MiB memory reserve.
class DBSHELL_EXPORT CommandLog {
 public:
  // The bytes of one block, the unit that is compressed.
  static constexpr size_t kBlockSize = size_t{1} << 18;
  // The longest line that may become the reference.
  static constexpr size_t kMaxReference = size_t{1} << 16;

  // A point in the log that rollback returns to.
  struct Mark {
   private:
    friend class CommandLog;
    size_t stored_ = 0;
    size_t size_ = 0;
    uint64_t reference_ = 0;
  };

  CommandLog() = default;
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;

  // Appends `line` and a "\n". Out of memory: throws std::bad_alloc and
  // the log is as it was.
  void append(std::string_view line);
  // The log as it stands, for rollback.
  Mark mark() const noexcept;
  // Puts the log back as it stood at `at`: the same lines, size and stored
  // bytes, the block of the mark raw again. Allocates nothing. Where more
  // than one line since the mark became the reference, the reference is
  // forgotten instead, and the next line stored whole starts a new one.
  // REQUIRES: `at` came from this log, and no rollback went back past it.
  void rollback(const Mark& at) noexcept;
  // The number of bytes that writing gives, the "\n"s included.
  size_t size() const { return size_; }
  // The number of bytes stored for them, before compression.
  size_t storedSize() const { return stored_; }
  // The number of bytes the blocks take: the compressed ones and the raw one.
  size_t heldSize() const;
  // Writes every line, in order and each followed by "\n", to `out`;
  // returns whether `out` is still good. Allocates a few fixed buffers;
  // out of memory: throws std::bad_alloc.
  bool writeTo(std::ostream& out) const;
  // Replaces the file `fileName` with the log, whole or not at all (see
  // replaceFile). Returns false when the file cannot be written, or when its
  // name holds a NUL byte.
  bool writeFile(const std::string& fileName) const;

 private:
  // A block of stored bytes: raw while it fills, then `packed` alone.
  struct Block {
    std::unique_ptr<char[], BlockFree> raw;
    std::unique_ptr<char[]> packed;
    size_t packedSize = 0;
  };

  void appendBytes(const char* bytes, size_t count);
  void appendLength(size_t length);
  // Drops the stored bytes from `stored` on and the blocks past them; the
  // block that holds the new end is made raw again. Allocates nothing.
  void truncate(size_t stored) noexcept;
  // Compresses the full blocks still raw, in order.
  // Out of memory: throws std::bad_alloc, the blocks packed so far stay so.
  void packFullBlocks();

  // The most bytes a block takes compressed.
  static constexpr size_t kPackBound = kBlockSize + kBlockSize / 255 + 16;

  std::vector<Block> blocks_;
  // The blocks before packedBlocks_ are compressed, the others raw.
  size_t packedBlocks_ = 0;
  // A raw block buffer not in use, kept for the next block.
  std::unique_ptr<char[], BlockFree> spare_;
  // Where a block is compressed before it is copied to its own allocation.
  std::unique_ptr<char[]> packScratch_;
  size_t stored_ = 0;
  size_t size_ = 0;
  // The reference line, which each line appended is compared with, the one
  // before it, which a rollback of one line puts back, and the buffer a new
  // reference is built in. Each reference is known by a number never reused.
  std::string reference_;
  std::string previousReference_;
  std::string nextReference_;
  uint64_t referenceId_ = 0;
  uint64_t previousReferenceId_ = UINT64_MAX;
  uint64_t lastReferenceId_ = 0;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
