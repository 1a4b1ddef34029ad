#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "../storage/Relation.h"
#include "CommandLog.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

// A StatementJournal notes what a statement may change before it changes
// it: where the command log and the catalogue stood, and how many cells each
// column held of every table it appends to. It only notes; the catalogue
// that owns it puts its stores back from the notes (DBEngine).
class StatementJournal {
 public:
  // Where the stores stood at one moment: the log's mark, the number of
  // tables in the catalogue, and the number of tables noted until then.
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
    return {log, catalogueSize, tables_.size()};
  }
  // Notes the cell count of each column of `table`, the table at catalogue
  // position `position`, before it changes. Out of memory: throws
  // std::bad_alloc and notes nothing. Once room was made, as for the lines
  // of a shell, allocates nothing.
  void noteTable(int position, const Relation& table);
  // Calls restore(position, columnSizes) for every table noted since
  // `point`, the one noted last first, then forgets those notes.
  template <typename Restore>
  void unwind(const Point& point, Restore&& restore) noexcept {
    while (tables_.size() > point.notes) {
      const Note& note = tables_.back();
      restore(note.position, std::span<const int>(sizes_).subspan(note.firstSize));
      sizes_.erase(sizes_.begin() + static_cast<std::ptrdiff_t>(note.firstSize), sizes_.end());
      tables_.pop_back();
    }
  }
  // Forgets the notes taken since `point`, restoring nothing.
  void forget(const Point& point) noexcept;

 private:
  // A table noted: its catalogue position and where its column sizes begin
  // in sizes_ (they run to the next note's or to the end).
  struct Note {
    int position;
    size_t firstSize;
  };

  std::vector<Note> tables_;
  std::vector<int> sizes_;
  Point start_;
  bool open_ = false;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
