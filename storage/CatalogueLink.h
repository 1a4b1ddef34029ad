#pragma once

#include <vector>

namespace dbshell {
inline namespace v2 {
namespace internal {

// The tie between a stored table and the catalogue that holds it: the
// catalogue's list of changed slots and the table's slot. It is no part of the
// table's value. A table built by copy or move starts untied; an assignment
// keeps the target's own tie. Whenever a tied table may have changed its name,
// that is when it is assigned to or moved from, its slot is appended to the
// list, so that the catalogue can index that slot again. Moves must not throw,
// so memory running out while a slot is appended ends the process.
//
// The tie lets the catalogue keep a name index that lookups trust, where
// without it each lookup would compare the name of every table. What it pays,
// in bench/Insert_bench --benchmark_filter=BM_InsertAmongTables (200000
// INSERTs spread over 1000 tables), against a build whose lookups scan the
// catalogue (pinned to one core, the builds alternating): 45 ms against
// 1.73 s; with 1 table both take about 38 ms.
class CatalogueLink {
 public:
  CatalogueLink() = default;
  CatalogueLink(const CatalogueLink& /*other*/) noexcept {}
  CatalogueLink(CatalogueLink&& other) noexcept { other.report(); }
  CatalogueLink& operator=(const CatalogueLink& other) {
    if (this != &other) {
      report();
    }
    return *this;
  }
  CatalogueLink& operator=(CatalogueLink&& other) noexcept {
    if (this != &other) {
      report();
      other.report();
    }
    return *this;
  }
  ~CatalogueLink() = default;

  // Ties the table to `slot`, appended to `*changed` on each change; a null
  // `changed` unties it.
  void tie(std::vector<int>* changed, int slot) {
    changed_ = changed;
    slot_ = slot;
  }

 private:
  void report() {
    if (changed_ != nullptr) {
      changed_->push_back(slot_);
    }
  }

  std::vector<int>* changed_ = nullptr;
  int slot_ = 0;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
