// Copies are values: whatever the library call, nothing done to one column,
// table or snapshot changes another, though they share their cells.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "storage/Attribute.h"
#include "storage/CellSnapshot.h"
#include "storage/Relation.h"

namespace {

using dbshell::internal::CellSnapshot;
using Cells = std::vector<std::string>;

// Copies each cell out into a string of its own, so the result stays comparable whatever later
// happens to the snapshot or its column.
Cells snapshotCells(const CellSnapshot& snapshot) {
  Cells cells;
  for (size_t i = 0; i < snapshot.size(); ++i) {
    cells.emplace_back(snapshot[i]);
  }
  return cells;
}

// The two sequences of the cut that used to reach a copy.
TEST(OwnershipTest, ACutLeavesTheCopies) {
  Attribute a("A", "VARCHAR", false, 20);
  a.addCell("x");
  a.addCell("y");
  a.addCell("z");
  Attribute b = a;
  a.truncate(1);
  EXPECT_EQ(b.getValues(), (Cells{"x", "y", "z"}));
  EXPECT_EQ(a.getValues(), (Cells{"x"}));
  Relation r("R", {b});
  Relation s = r;
  // Drops "z" from r alone: s still counts three tuples. The two drops on s below then leave it
  // only "x", while r must still read "y" at position 1.
  r.dropLastTuple();
  EXPECT_EQ(s.tupleCount(), 3);
  EXPECT_EQ(r.tupleCount(), 2);
  s.dropLastTuple();
  s.dropLastTuple();
  EXPECT_EQ(r.getTuple(1), (Tuple{"y"}));
  EXPECT_EQ(b.getValues(), (Cells{"x", "y", "z"}));
  // Each goes on with its own cells.
  a.addCell("a2");
  // Each append lands at a position where another holder has a different cell: "a2" goes second in
  // a, where b reads "y", and "r3" goes third in r, where b reads "z". An append that wrote into
  // shared cells would show up in the checks below.
  b.addCell("b4");
  r.insertTuple({"r3"});
  s.insertTuple({"s2"});
  EXPECT_EQ(a.getValues(), (Cells{"x", "a2"}));
  EXPECT_EQ(b.getValues(), (Cells{"x", "y", "z", "b4"}));
  EXPECT_EQ(r[0].getValues(), (Cells{"x", "y", "r3"}));
  EXPECT_EQ(s[0].getValues(), (Cells{"x", "s2"}));
}

// Columns that share their cells, and snapshots of them, under random
// changes of every kind, against strings that do the same.
TEST(OwnershipTest, SharedColumnsAndSnapshotsStayApart) {
  // The fixed seed makes a failing round repeatable with the same build.
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<Attribute> columns(1, Attribute("c", "VARCHAR", false, 20));
    // Kept in step by index: models[i] holds what columns[i] must read, and seen[s] what
    // snapshots[s] must read.
    std::vector<Cells> models(1);
    std::vector<CellSnapshot> snapshots;
    std::vector<Cells> seen;
    const auto value = [&] {
      // Lengths run from 0 to 19, so empty cells occur too.
      return std::string(random() % 20, static_cast<char>('a' + random() % 26));
    };
    for (int step = 0; step < 300; ++step) {
      const size_t i = random() % columns.size();
      Attribute& column = columns[i];
      Cells& model = models[i];
      const int size = column.getSize();
      switch (random() % 12) {
        case 0:
        case 1:
        case 2: {
          const std::string cell = value();
          column.addCell(cell);
          model.push_back(cell);
          break;
        }
        case 3: {
          // Keeps fewer cells than there are, 0 to 4 of 5 for instance; an empty column is handled
          // apart because the remainder by zero is undefined.
          const int keep = size == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(size));
          column.truncate(keep);
          model.resize(static_cast<size_t>(keep));
          break;
        }
        case 4:
          if (columns.size() < 6) {
            // This push may move the vector's elements and leave `column` dangling, as the next
            // one may do to `model`. Neither is used again in this step, and the next step binds
            // them afresh.
            columns.push_back(column);
            models.push_back(model);
          }
          break;
        case 5: {
          const std::string cell = value();
          const int count = static_cast<int>(random() % 5);
          column.addCopies(cell, count);
          model.insert(model.end(), static_cast<size_t>(count), cell);
          break;
        }
        case 6: {
          const size_t j = random() % columns.size();
          // A copy, because j may equal i: the loop below would otherwise read the model it is
          // appending to.
          const Cells from = models[j];
          // Up to two more than the source holds. With three source cells and a count of 5, the
          // model takes the three and then two empty cells.
          const int count = static_cast<int>(random() % (from.size() + 3));
          column.addCells(columns[j], count);
          for (int k = 0; k < count; ++k) {
            model.push_back(static_cast<size_t>(k) < from.size() ? from[static_cast<size_t>(k)]
                                                                 : "");
          }
          break;
        }
        case 7:
          if (size > 0) {
            const int at = static_cast<int>(random() % static_cast<unsigned>(size));
            column.removeCell(at);
            model.erase(model.begin() + at);
          }
          break;
        case 8:
          if (random() % 4 == 0) {
            column.clearAllValues();
            model.clear();
          }
          break;
        case 9:
          if (snapshots.size() < 8) {
            // Zero and the full size are both possible, so a snapshot may cover no cells or the
            // whole column.
            const size_t count = random() % (model.size() + 1);
            snapshots.emplace_back(column, count);
            seen.emplace_back(model.begin(), model.begin() + static_cast<long>(count));
          }
          break;
        case 10:
          if (!snapshots.empty()) {
            const size_t s = random() % snapshots.size();
            // Never more than the present size, so this case only shortens; growth is left to the
            // default case.
            const size_t count = random() % (snapshots[s].size() + 1);
            snapshots[s].resize(count);
            seen[s].resize(count);
          }
          break;
        default: {
          // A snapshot that reads a column grows to the column's last cell.
          for (size_t s = 0; s < snapshots.size(); ++s) {
            // Reading the column's cells is not enough: the column may have been cut and refilled
            // since, so its model must still begin with what the snapshot saw. The size test comes
            // first because std::equal reads as many model cells as `seen[s]` has.
            if (snapshots[s].readsCellsOf(column) && seen[s].size() <= model.size() &&
                std::equal(seen[s].begin(), seen[s].end(), model.begin())) {
              snapshots[s].resize(model.size());
              seen[s] = model;
              // Leaves the loop over snapshots, so at most one grows in a step.
              break;
            }
          }
          break;
        }
      }
      // All columns and snapshots are compared after every step, not just the one changed, since a
      // leak through shared cells would appear in one that was left alone.
      for (size_t k = 0; k < columns.size(); ++k) {
        ASSERT_EQ(columns[k].getValues(), models[k]) << "column " << k << " step " << step;
      }
      for (size_t s = 0; s < snapshots.size(); ++s) {
        ASSERT_EQ(snapshotCells(snapshots[s]), seen[s]) << "snapshot " << s << " step " << step;
      }
    }
  }
}

// Every change of a table leaves a copy of it as it was, and the copy's
// changes leave the original.
TEST(OwnershipTest, ATableCopyNeverChanges) {
  struct Change {
    const char* name;
    std::function<void(Relation&)> run;
  };
  const std::vector<Change> changes = {
      {"dropLastTuple", [](Relation& t) { t.dropLastTuple(); }},
      {"truncate",
       [](Relation& t) {
         t.truncate(std::vector<int>{1, 0});
       }},
      {"insertTuple",
       [](Relation& t) {
         t.insertTuple({"n1", "n2"});
       }},
      {"insertFromRelation", [](Relation& t) { t.insertFromRelation(t); }},
      {"removeTuple", [](Relation& t) { t.removeTuple(0); }},
      {"renameAttribute", [](Relation& t) { t.renameAttribute("a", "z"); }},
      {"renameAttributeAt", [](Relation& t) { t.renameAttributeAt(1, "y"); }},
      {"insertAttributes", [](Relation& t) { t.insertAttributes(t.columns()); }},
      {"a stored column's cells",
       [](Relation& t) {
         // Goes through the columns rather than the table's tuple methods and leaves them uneven:
         // "a" grows to four cells while "b" is emptied.
         t.getAttributeByName("a").addCell("more");
         t.getAttributeByName("b").truncate(0);
       }},
      {"clearAllValues", [](Relation& t) { t.getAttributeByName("a").clearAllValues(); }},
  };
  const auto contents = [](const Relation& t) {
    std::vector<std::pair<std::string, Cells>> all;
    for (const Attribute& column : t.columns()) {
      // Names are compared along with cells, so that a rename reaching the other table is caught
      // too.
      all.emplace_back(column.getName(), column.getValues());
    }
    return all;
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Runs each change in both directions, on the original with the copy watched and then the
    // reverse.
    for (const bool changeTheCopy : {false, true}) {
      Relation original("T",
                        {Attribute("a", "VARCHAR", false, 9), Attribute("b", "VARCHAR", false, 9)});
      for (int i = 0; i < 3; ++i) {
        // All six cells differ, so a shifted or swapped cell cannot pass for the right one.
        original.insertTuple({"a" + std::to_string(i), "b" + std::to_string(i)});
      }
      Relation copy = original;
      // Taken before the change, while both tables are equal, so it serves as the expected
      // contents of whichever one is kept.
      const auto before = contents(original);
      Relation& changed = changeTheCopy ? copy : original;
      const Relation& kept = changeTheCopy ? original : copy;
      change.run(changed);
      EXPECT_EQ(contents(kept), before);
      // Both go on growing apart.
      changed.insertTuple(std::vector<std::string>(static_cast<size_t>(changed.getSize()), "c"));
      // Checked a second time because the insert writes where the change left off: after
      // dropLastTuple the new tuple takes the third place, where the kept table still holds "a2"
      // and "b2".
      EXPECT_EQ(contents(kept), before);
    }
  }
}

}  // namespace
