#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../storage/Attribute.h"
#include "../storage/Export.h"
#include "../storage/LargeBlock.h"

// The codec's compressor and decompressor, opaque here (zstd.h).
struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace dbshell {
inline namespace v2 {
namespace internal {

class CellSnapshot;

// Free the codec's states.
struct PackerFree {
  void operator()(ZSTD_CCtx_s* state) const noexcept;
};
struct UnpackerFree {
  void operator()(ZSTD_DCtx_s* state) const noexcept;
};

// A CommandLog is the log of the lines a run received; saving writes them in
// order, every line followed by "\n". Lines mostly begin alike (a million
// INSERTs into one table share their first thirty bytes or so), so each line
// is stored as the length of the prefix it shares with a reference line, a
// mark when it becomes the reference itself, then the length and the bytes
// of the rest. The stored bytes fill blocks of kBlockSize; an entry may run
// on from one block into the next.
//
// An INSERT's line need not keep the values that its table's cells hold as
// well: referToCells stores such a line as its other bytes and, in place of
// each value, a reference to the cell, which saving reads back. The lines of
// a run of INSERTs into one table then refer to consecutive rows, and a line
// whose other bytes equal those of the line before it, as most do, is stored
// as one byte. The log reads those cells through snapshots that storage
// hands out (CellSnapshot), one per column of a run, grown as the run
// grows: whatever the columns do next, the cells the log reads stay as they
// were, and appending to them copies nothing. The parser's line waits to be stored until its
// statement ends (appendPending), so that an INSERT's line is stored by reference at once, never as
// text first. Measured against the same build storing every line as text (Release, 1M INSERTs of
// bench/shell_vs_sqlite.sh's workloads, pinned to one core, the builds alternating, best of 7):
// peak 34.7 MiB against 37.2 (distinct), 26.7 against 30.3 (repeating), 58.8 against 92.8 (varied,
// whose values compress least), for 0.16 s against 0.20, 0.14 against 0.18 and 0.23 against 0.44;
// sqlite3 35.7, 27.7 and 65.8 MiB. What it pays: the check of each line against its run and shape,
// less than storing and compressing its text costs.
//
// Every full block is compressed with zstd
// at level 1 into an allocation of its own size, and the one block buffer
// left raw is reused for the next block, so the log holds one raw block at
// most.
//
// Only lines up to kMaxReference bytes become the reference, so that writing
// the log takes a few fixed buffers, whatever the longest line: a longer
// line streams from the blocks to the output.
//
// zstd level 1 in blocks of 256 KiB, measured against LZ4 (fast mode), zstd
// level -1 and 3, and blocks of 64 KiB and 1 MiB. Release, 1M INSERTs of
// bench/shell_vs_sqlite.sh's three workloads, pinned to one core on a shared
// machine (times noisy, best of 3, user+system), peak from /usr/bin/time;
// held: the log's heldSize() after the same lines:
//   distinct:  held 2.6 MB against LZ4's 13.6 (stored 36.6); peak 37.4 MiB
//              against 47.1; 0.24 s against 0.24. sqlite3 35.7 MiB.
//   repeating: held 3.8 MB against 10.2 (stored 28.9); peak 30.4 MiB
//              against 35.9; 0.23 s against 0.23. sqlite3 27.7 MiB.
//   varied:    held 35.5 MB against 53.7 (stored 66.7); peak 92.9 MiB
//              against 110.0; 0.53 to 0.61 s against 0.43 to 0.44: what
//              zstd pays, on lines that compress least.
//   SAVE of the 1M-line log (bench/Save_bench, /dev/shm, 2 x 3 runs): 64 to
//     78 ms against LZ4's 50 to 60; before compression 52 to 56.
// Level -1 held 4.1 / 5.5 / 47.9 MB for no time gained; level 3 held about
// as much as 1 and took 0.79 s on varied; 64 KiB blocks held a little less
// on distinct and repeating and more on varied, 1 MiB blocks more on all.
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
    size_t runs_ = 0;
    size_t extensions_ = 0;
    size_t lastExtensionLines_ = 0;
    uint64_t shape_ = 0;
  };

  CommandLog();
  // Out of line, where the codec's states and the snapshots are freed.
  ~CommandLog();
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;

  // Appends `line` and a "\n". Out of memory: throws std::bad_alloc and
  // the log is as it was. A line that fits in the raw block at the end
  // allocates nothing. A longer one cannot make all its room first: the
  // log keeps one raw block, and each block the line fills is compressed
  // before the next is taken, which needs the block's bytes written; a
  // compression that fails refuses the line, and the bytes written go again
  // (truncate). The journal relies on a line being stored whole or not at
  // all, never on taking one back itself.
  void append(std::string_view line);
  // Appends `line` and a "\n" as append does, but stores its bytes only
  // when the log is next read or changed (settle), unless referToCells
  // stores them first by reference to cells: an INSERT's line is then never
  // stored as text at all. Whatever storing it will need is allocated here;
  // out of memory: throws std::bad_alloc and the log is as it was. A line
  // that its block has no room for is stored at once.
  // REQUIRES: `line` outlives the wait; until settle() only referToCells,
  // rollback, size() and the destructor may be called.
  void appendPending(std::string_view line);
  // Stores the line that appendPending left waiting, if any. Allocates
  // nothing.
  void settle() noexcept {
    if (hasPending_) {
      storePending();
    }
  }
  // Stores the line appended last by reference to cells where it can, so
  // that its values are not kept twice: `line` is the line appended since
  // `before`, and values[k] is a view of its bytes that the last cell of
  // columns[k] holds as well (an INSERT's values, just appended to the
  // columns of its table). Where that does not hold, the line stays stored
  // as it is: this only saves memory. Writing gives the same bytes either
  // way. Allocates only when the line does not follow on from the latest
  // run of rows of its table, or when its shape is longer than any before;
  // out of memory: throws std::bad_alloc, and the log is as it was.
  // REQUIRES: `before` came from this log, and `line` holds the bytes
  // appended since it.
  void referToCells(const Mark& before, std::string_view line,
                    std::span<const std::string_view> values, std::span<const Attribute> columns);
  // The log as it stands, for rollback.
  // REQUIRES: no line waits (see appendPending).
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
  // The number of runs of rows that lines stored by reference refer to.
  size_t runCount() const { return runs_.size(); }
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

  // Writes the text entry of `line`, which shares `shared` bytes with the
  // reference and becomes the reference when `newReference`, in the raw
  // block at the end, which has room for it; nextReference_ holds `line`
  // already when `newReference`. Allocates nothing.
  void writeText(std::string_view line, size_t shared, bool newReference) noexcept;
  // Whether the text entry of `line` fits in the raw block at the end, before
  // its last byte, whatever the lengths of its codes.
  bool fitsInBlock(std::string_view line) const;
  // Makes nextReference_ the reference, the one before it kept for a
  // rollback of one line.
  void adoptNextReference() noexcept;
  // Stores the waiting line as text (settle).
  void storePending() noexcept;
  // Whether a line becomes the reference when it shares `shared` bytes with it.
  static bool becomesReference(std::string_view line, size_t shared) {
    return shared * 4 < line.size() && line.size() <= kMaxReference;
  }
  void appendBytes(const char* bytes, size_t count);
  void appendLength(size_t length);
  // Drops the stored bytes from `stored` on and the blocks past them; the
  // block that holds the new end is made raw again. Allocates nothing.
  void truncate(size_t stored) noexcept;
  // Puts the reference line back as it stood at `at`.
  void restoreReference(const Mark& at) noexcept;
  // Takes back the rows that the runs gained since `at`, and the runs made
  // since, with their snapshots.
  void restoreRuns(const Mark& at) noexcept;
  // Stores the waiting line as one byte when it follows on from the run of
  // the line before with the same shape, as most lines do; returns whether
  // it did. Allocates nothing.
  bool extendRun(std::string_view line, std::span<const std::string_view> values,
                 std::span<const Attribute> columns);
  // Whether the last cell of each of `columns` is the next row of run `run`.
  // REQUIRES: every column has a cell.
  bool followsOn(size_t run, std::span<const Attribute> columns) const;
  // Whether the line, whose values are `values`, of run `run`, has the
  // shape that shape_ holds.
  bool hasShape(size_t run, std::string_view line, std::span<const std::string_view> values) const;
  // Has the snapshots of run `index` read its cells up to its last row.
  void fitSnapshots(size_t index) noexcept;
  // Compresses the full blocks still raw, in order.
  // Out of memory: throws std::bad_alloc, the blocks packed so far stay so.
  void packFullBlocks();

  std::vector<Block> blocks_;
  // The blocks before packedBlocks_ are compressed, the others raw.
  size_t packedBlocks_ = 0;
  // A raw block buffer not in use, kept for the next block.
  std::unique_ptr<char[], BlockFree> spare_;
  // Where a block is compressed before it is copied to its own allocation,
  // the compressor, and the decompressor that a rollback into a compressed
  // block unpacks with; all made with the first full block.
  std::unique_ptr<char[]> packScratch_;
  std::unique_ptr<ZSTD_CCtx_s, PackerFree> packer_;
  std::unique_ptr<ZSTD_DCtx_s, UnpackerFree> unpacker_;
  size_t stored_ = 0;
  size_t size_ = 0;
  // The line that appendPending counted in size_ but has not stored yet.
  std::string_view pending_;
  bool hasPending_ = false;
  // The reference line, which each line appended is compared with, the one
  // before it, which a rollback of one line puts back, and the buffer a new
  // reference is built in. Each reference is known by a number never reused.
  std::string reference_;
  std::string previousReference_;
  std::string nextReference_;
  uint64_t referenceId_ = 0;
  uint64_t previousReferenceId_ = UINT64_MAX;
  uint64_t lastReferenceId_ = 0;

  // A run of lines stored by reference to cells: the i-th of them refers,
  // for each k, to cell firstRows[k] + i of the column that columns[k]
  // reads, up to its last row. `previousRun` is the run that latestRun_
  // gave for its first column's cells before it (kNoRun: none).
  struct Run {
    std::vector<CellSnapshot> columns;
    std::vector<size_t> firstRows;
    size_t rows = 0;
    size_t previousRun = 0;
  };
  static constexpr size_t kNoRun = SIZE_MAX;
  std::vector<Run> runs_;
  // The latest run of the cells of each first column (CellSnapshot::cellsOf),
  // the one a line into its table may follow on from, so that INSERTs into
  // several tables in turn each keep a run of their own.
  std::unordered_map<const void*, size_t> latestRun_;
  // The runs that lines went into, in order, consecutive lines of one run
  // counted together: what a rollback takes back from each.
  struct Extension {
    size_t run;
    size_t lines;
  };
  std::vector<Extension> extensions_;
  // What the last line stored by reference keeps after its code (its run,
  // its number of values, the lengths and bytes of the pieces between them),
  // which the next one is compared with, and the buffer that one is built
  // in. Each is known by a number never reused, as the references are.
  std::string shape_;
  std::string nextShape_;
  // The same shape decoded, as it is compared: the run, the length of each
  // piece and where the pieces' bytes begin in shape_; and the same for
  // nextShape_.
  size_t shapeRun_ = kNoRun;
  std::vector<size_t> shapePieces_;
  size_t shapeBytesAt_ = 0;
  std::vector<size_t> nextShapePieces_;
  size_t nextShapeBytesAt_ = 0;
  uint64_t shapeId_ = 0;
  uint64_t lastShapeId_ = 0;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
