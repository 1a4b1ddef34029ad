/*
 * Begins and ends a statement's notes, keeping the row vector's capacity for the next one.
 */
#include "engine/StatementJournal.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

void StatementJournal::open(const CommandLog::Mark& log, size_t catalogueSize) noexcept {
  // Must come before now(), so that start_.notes is 0.
  close();
  start_ = now(log, catalogueSize);
  open_ = true;
}

void StatementJournal::close() noexcept {
  rows_.clear();
  open_ = false;
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
