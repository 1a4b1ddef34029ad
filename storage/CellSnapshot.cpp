/*
 * Raises, hands over and lowers a snapshot's share of a column's cells. The constructor raises it
 * under a fresh id, moves carry that id along, and release() lowers it.
 */
#include "storage/CellSnapshot.h"

#include <atomic>
#include <utility>

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace {

// Numbers the snapshots, never 0 (a copied column's mark).
uint64_t nextSnapshotId() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

CellSnapshot::CellSnapshot(const Attribute& column, size_t count)
    : cells_(column.values_), id_(nextSnapshotId()) {
  // A column without cells leaves count_ at 0 and nothing to lower later.
  if (cells_) {
    resize(count);
  }
}

// The source's cells_ becomes null, so its destructor won't lower the share now held here.
CellSnapshot::CellSnapshot(CellSnapshot&& other) noexcept
    : cells_(std::move(other.cells_)),
      count_(std::exchange(other.count_, 0)),
      id_(other.id_),
      floor_(other.floor_) {}

CellSnapshot& CellSnapshot::operator=(CellSnapshot&& other) noexcept {
  if (this != &other) {
    // Must come first: lowering needs the old cells_, id_ and floor_.
    release();
    cells_ = std::move(other.cells_);
    count_ = std::exchange(other.count_, 0);
    id_ = other.id_;
    floor_ = other.floor_;
  }
  return *this;
}

CellSnapshot::~CellSnapshot() { release(); }

void CellSnapshot::release() noexcept {
  if (cells_) {
    cells_->lowerShare(0, id_, floor_);
    cells_.reset();
  }
  count_ = 0;
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
