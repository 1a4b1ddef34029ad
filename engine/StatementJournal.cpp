#include "engine/StatementJournal.h"

#include <algorithm>

namespace dbshell {
inline namespace v2 {
namespace internal {

void StatementJournal::open(const CommandLog::Mark& log, size_t catalogueSize) noexcept {
  close();
  start_ = now(log, catalogueSize);
  open_ = true;
}

void StatementJournal::close() noexcept {
  tables_.clear();
  sizes_.clear();
  open_ = false;
}

void StatementJournal::noteTable(int position, const Relation& table) {
  const std::vector<Attribute>& columns = table.columns();
  // Room first, so that the note goes in whole or not at all.
  if (tables_.size() == tables_.capacity()) {
    tables_.reserve(tables_.empty() ? 4 : 2 * tables_.size());
  }
  if (sizes_.capacity() - sizes_.size() < columns.size()) {
    sizes_.reserve(std::max(sizes_.size() + columns.size(), 2 * sizes_.capacity()));
  }
  tables_.push_back({position, sizes_.size()});
  for (const Attribute& column : columns) {
    sizes_.push_back(column.getSize());
  }
}

void StatementJournal::forget(const Point& point) noexcept {
  if (tables_.size() <= point.notes) {
    return;
  }
  sizes_.erase(sizes_.begin() + static_cast<std::ptrdiff_t>(tables_[point.notes].firstSize),
               sizes_.end());
  tables_.erase(tables_.begin() + static_cast<std::ptrdiff_t>(point.notes), tables_.end());
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
