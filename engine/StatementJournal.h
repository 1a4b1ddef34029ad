#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "CommandLog.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

// A StatementJournal notes what a statement changes: where the command log
// and the catalogue stood, and each row it appended to a table. It only
// notes; the catalogue that owns it puts its stores back from the notes
// (DBEngine).
class StatementJournal {
 public:
  // Where the stores stood at one moment: the log's mark, the number of
  // tables in the catalogue, and the number of rows noted until then.
  struct Point {
    CommandLog::Mark log;
    size_t catalogueSize = 0;
    size_t notes = 0;
  };

  // Opens a statement that starts at `start`, forgetting every note; a
  // statement still open is committed. Allocates nothing.
  void open(const CommandLog::Mark& log, size_t catalogueSize) noexcept;
  // Ends the open statement, forgetting every note. Allocates nothing.
  void close() noexcept;
  bool isOpen() const { return open_; }
  // Where the open statement started.
  // REQUIRES: isOpen().
  const Point& start() const { return start_; }
  // The present moment, for a rollback to it.
  Point now(const CommandLog::Mark& log, size_t catalogueSize) const noexcept {
    return {log, catalogueSize, notes()};
  }
  // Makes room for `count` more notes, so that noteRow cannot fail. Out of
  // memory: throws std::bad_alloc and changes nothing. Once room was made,
  // as for the lines of a shell, allocates nothing.
  void reserveRows(size_t count) {
    if (rows_.capacity() - rows_.size() < count) {
      rows_.reserve(std::max(rows_.size() + count, 2 * rows_.capacity()));
    }
  }
  // Notes that the table at catalogue position `position` got one more
  // cell in every column.
  // REQUIRES: reserveRows made room for it.
  void noteRow(int position) noexcept { rows_.push_back(position); }
  // The number of rows noted until now (Point::notes of now()).
  size_t notes() const { return rows_.size(); }
  // Calls dropRow(position) for every row noted after the first `notes`,
  // the one noted last first, then forgets those notes.
  template <typename DropRow>
  void unwind(size_t notes, DropRow&& dropRow) noexcept {
    while (rows_.size() > notes) {
      dropRow(rows_.back());
      rows_.pop_back();
    }
  }
  // Forgets the notes after the first `notes`, restoring nothing.
  void forget(size_t notes) noexcept {
    if (rows_.size() > notes) {
      rows_.resize(notes);
    }
  }

 private:
  // The catalogue position of the table of every row noted, in order.
  std::vector<int> rows_;
  Point start_;
  bool open_ = false;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
