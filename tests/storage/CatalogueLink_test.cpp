#include "storage/CatalogueLink.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "storage/Relation.h"

namespace {

using Slots = std::vector<int>;

TEST(CatalogueLinkTest, ReportsAssignmentsAndMovesOfATiedTableOnly) {
  Slots changed;
  Relation stored("A", {Attribute("x", "INTEGER", false)});
  stored.tieToCatalogue(&changed, 4);

  // Copies start untied: changing them reports nothing.
  Relation copy(stored);
  copy = Relation("B");
  Relation assignedCopy("C");
  assignedCopy = stored;
  assignedCopy = Relation("D");
  EXPECT_EQ(changed, Slots{});

  // Assigned to, by copy or by move: the target's slot.
  stored = copy;
  EXPECT_EQ(changed, (Slots{4}));
  stored = Relation("E");
  EXPECT_EQ(changed, (Slots{4, 4}));

  // Assigned to itself: its name cannot change, nothing is reported.
  changed.clear();
  Relation& same = stored;
  stored = same;
  stored = std::move(same);
  EXPECT_EQ(changed, Slots{});

  // Moved from, by construction or by assignment: the source's slot.
  Relation first("F");
  first.tieToCatalogue(&changed, 5);
  Relation taken(std::move(first));
  EXPECT_EQ(changed, (Slots{5}));
  EXPECT_EQ(taken.getTableName(), "F");
  Relation second("G");
  second.tieToCatalogue(&changed, 6);
  Relation other("H");
  other = std::move(second);
  EXPECT_EQ(changed, (Slots{5, 6}));
  EXPECT_EQ(other.getTableName(), "G");
  // The tables moved to are untied.
  taken = Relation("I");
  other = Relation("J");
  EXPECT_EQ(changed, (Slots{5, 6}));
}

TEST(CatalogueLinkTest, ATableTiedAgainReportsItsNewSlotAndUntiedReportsNothing) {
  Slots first;
  Slots second;
  Relation stored("A");
  stored.tieToCatalogue(&first, 1);
  stored.tieToCatalogue(&second, 7);
  stored = Relation("B");
  EXPECT_EQ(first, Slots{});
  EXPECT_EQ(second, (Slots{7}));
  stored.tieToCatalogue(nullptr, 0);
  stored = Relation("C");
  Relation moved(std::move(stored));
  EXPECT_EQ(second, (Slots{7}));
  EXPECT_EQ(moved.getTableName(), "C");
}

}  // namespace
