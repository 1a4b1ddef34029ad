#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "Attribute.h"
#include "CellArena.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

// A CellSnapshot reads the first cells of a column as they were when it
// took them, whatever the column does next: it holds the column's cells as
// one more holder, under storage's rule (see CellArena::sharedCells), so
// that the command log can refer to cells in place of their text. It may
// grow to cells the column appended since, which copies nothing, and shrink
// again. Internal to the library: this header is not installed.
class CellSnapshot {
 public:
  CellSnapshot() = default;
  // The first `count` cells of `column`.
  // REQUIRES: count <= column.getSize().
  CellSnapshot(const Attribute& column, size_t count);
  CellSnapshot(CellSnapshot&& other) noexcept;
  CellSnapshot& operator=(CellSnapshot&& other) noexcept;
  CellSnapshot(const CellSnapshot&) = delete;
  CellSnapshot& operator=(const CellSnapshot&) = delete;
  ~CellSnapshot();

  size_t size() const { return count_; }
  // REQUIRES: index < size().
  std::string_view operator[](size_t index) const { return cells_->at(index); }
  // Whether `column` holds the cells this snapshot reads, so that it may
  // grow to the column's later cells.
  bool readsCellsOf(const Attribute& column) const {
    return cells_ != nullptr && cells_ == column.values_;
  }
  // Reads the first `count` cells from now on; allocates nothing.
  // REQUIRES: the snapshot reads cells (it was not moved from), and
  // count <= size() or the cells up to `count` are cells of a column that
  // readsCellsOf says it reads.
  // Inline: a run of INSERTs grows its snapshots by a row a line.
  [[gnu::always_inline]] void resize(size_t count) noexcept {
    if (count > count_) {
      cells_->raiseShare(count, id_, floor_);
    } else if (count < count_) {
      cells_->lowerShare(count, id_, floor_);
    }
    count_ = count;
  }

  // What identifies the cells this snapshot reads.
  const void* cellsOf() const { return cells_.get(); }
  // What identifies the cells of `column` while it keeps them (null for
  // none), for a log that keeps a run of rows per table.
  static const void* cellsOf(const Attribute& column) { return column.values_.get(); }
  // The last cell of `column`, as CellArena::lastCell reads it.
  // REQUIRES: column.getSize() > 0.
  [[gnu::always_inline]] static std::string_view lastCellOf(const Attribute& column) {
    return column.endsCells() ? column.values_->lastCell()
                              : column.cellAt(static_cast<int>(column.count_ - 1));
  }

 private:
  void release() noexcept;

  std::shared_ptr<CellArena> cells_;
  size_t count_ = 0;
  // The number that knows this snapshot's raise of the arena's share, and
  // what the other holders read below it (see CellArena::raiseShare).
  uint64_t id_ = 0;
  size_t floor_ = 0;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
