#include "storage/CellArena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using dbshell::internal::CellArena;
using dbshell::internal::CellRange;

namespace {

using Cells = std::vector<std::string>;

// The cells read one by one; the walk through all of them, and the read of
// the last cell where appends go, must agree.
Cells contents(const CellArena& arena) {
  Cells cells;
  for (size_t i = 0; i < arena.size(); ++i) {
    cells.emplace_back(arena.at(i));
  }
  if (!cells.empty()) {
    EXPECT_EQ(arena.lastCell(), cells.back());
  }
  Cells walked;
  arena.forEach([&walked](size_t index, std::string_view cell) {
    EXPECT_EQ(index, walked.size());
    walked.emplace_back(cell);
  });
  EXPECT_EQ(walked, cells);
  return cells;
}

// Cells of lengths that fill the first blocks exactly, leave them one byte
// short, pass one or more whole blocks, and sit empty between them.
Cells awkwardCells() {
  Cells cells;
  const size_t lengths[] = {64, 0, 1, 63, 0, 0, 127, 129, 5, 1000, 0, 3, 4096, 2, 255, 256, 0, 7};
  char letter = 'a';
  for (size_t length : lengths) {
    cells.push_back(std::string(length, letter));
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
  }
  return cells;
}

TEST(CellArenaTest, CellsComeBackAsAppended) {
  const Cells cases[] = {
      {}, {""}, {"", "", ""}, {"a", "bb", "", "ccc"}, awkwardCells(),
  };
  for (const Cells& cells : cases) {
    SCOPED_TRACE(cells.size());
    CellArena arena;
    for (const std::string& cell : cells) {
      arena.append(cell);
    }
    EXPECT_EQ(arena.size(), cells.size());
    EXPECT_EQ(contents(arena), cells);
  }
}

// A view of a cell keeps pointing at the same bytes while many more cells
// are appended: blocks are never moved.
TEST(CellArenaTest, ViewsSurviveGrowth) {
  CellArena arena;
  arena.append("first");
  const std::string_view first = arena.at(0);
  for (int i = 0; i < 100000; ++i) {
    arena.append(std::to_string(i));
  }
  EXPECT_EQ(arena.at(0).data(), first.data());
  EXPECT_EQ(first, "first");
  EXPECT_EQ(arena.at(100000), "99999");
}

TEST(CellArenaTest, AppendRangeCopiesAnyStretch) {
  CellArena source;
  const Cells cells = awkwardCells();
  for (const std::string& cell : cells) {
    source.append(cell);
  }
  struct Case {
    size_t from;
    size_t count;
    std::string before;
  };
  const Case cases[] = {
      {0, cells.size(), ""},
      {0, cells.size(), "x"},
      {3, 5, "0123456789"},
      {9, 9, ""},
      {17, 1, "y"},
      {0, 0, "z"},
      {1, cells.size() - 1, std::string(62, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    CellArena target;
    target.append(c.before);
    target.appendRange(source, c.from, c.count);
    Cells expected = {c.before};
    expected.insert(expected.end(), cells.begin() + static_cast<std::ptrdiff_t>(c.from),
                    cells.begin() + static_cast<std::ptrdiff_t>(c.from + c.count));
    EXPECT_EQ(contents(target), expected);
  }
}

// Copies fill each block as far as they fit whole, then go on in the next:
// lengths that divide the blocks and that do not, one longer than the first
// blocks, empty, and a cell of the arena itself.
TEST(CellArenaTest, AppendCopiesRunsAcrossBlocks) {
  struct Case {
    std::string before;
    std::string cell;
    size_t count;
  };
  const Case cases[] = {
      {"", "abcdefg", 500}, {"x", std::string(64, 'm'), 40},  {"", std::string(100, 'l'), 30},
      {"yy", "", 300},      {std::string(63, 'q'), "z", 130}, {"", "ab", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell.size());
    CellArena arena;
    arena.append(c.before);
    arena.appendCopies(c.cell, c.count);
    Cells expected = {c.before};
    expected.insert(expected.end(), c.count, c.cell);
    EXPECT_EQ(contents(arena), expected);
  }
  CellArena arena;
  arena.append("own");
  arena.appendCopies(arena.at(0), 100);
  EXPECT_EQ(contents(arena), Cells(101, "own"));
}

// Past the text limit (4 GiB, lowered here) every kind of append throws
// std::length_error and leaves the arena as it was; what came before still
// reads back, and appends that fit still work.
TEST(CellArenaTest, AppendsPastTheTextLimitThrowAndChangeNothing) {
  constexpr uint32_t kLimit = 1000;
  CellArena source;
  for (int i = 0; i < 40; ++i) {
    source.append(std::string(30, static_cast<char>('a' + i % 26)));
  }
  struct Case {
    const char* name;
    void (*overflow)(CellArena& arena, const CellArena& source);
  };
  const Case cases[] = {
      {"append", [](CellArena& a, const CellArena&) { a.append(std::string(200, 'x')); }},
      {"append at the limit's edge",
       [](CellArena& a, const CellArena&) { a.append(std::string(kLimit, 'x')); }},
      {"appendCopies", [](CellArena& a, const CellArena&) { a.appendCopies("yyyyy", 100); }},
      {"appendRange", [](CellArena& a, const CellArena& s) { a.appendRange(s, 0, s.size()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellArena arena(kLimit);
    Cells cells;
    // 660 bytes of text ending at 908, with blocks partly used and one skipped.
    for (int i = 0; i < 10; ++i) {
      cells.push_back(std::string(i == 5 ? 300 : 40, static_cast<char>('A' + i)));
      cells.push_back("");
    }
    for (const std::string& cell : cells) {
      arena.append(cell);
    }
    EXPECT_THROW(c.overflow(arena, source), std::length_error);
    EXPECT_EQ(contents(arena), cells);
    // The limit is on the bytes of text; an empty cell and a short one fit.
    arena.append("");
    arena.append("end");
    cells.push_back("");
    cells.push_back("end");
    EXPECT_EQ(contents(arena), cells);
    const CellArena copy = arena;
    EXPECT_EQ(contents(copy), cells);
  }
}

// Up to the limit every byte is usable: the last cell ends on it exactly.
TEST(CellArenaTest, TextFillsUpToTheLimit) {
  CellArena arena(64 + 128);
  arena.append(std::string(64, 'a'));
  arena.append(std::string(128, 'b'));
  EXPECT_EQ(contents(arena), (Cells{std::string(64, 'a'), std::string(128, 'b')}));
  EXPECT_THROW(arena.append("c"), std::length_error);
  arena.truncate(1);
  arena.append(std::string(100, 'c'));
  EXPECT_EQ(contents(arena), (Cells{std::string(64, 'a'), std::string(100, 'c')}));
}

TEST(CellArenaTest, TruncateThenAppendReusesThePlace) {
  const Cells cells = awkwardCells();
  for (size_t keep = 0; keep <= cells.size(); ++keep) {
    SCOPED_TRACE(keep);
    CellArena arena;
    for (const std::string& cell : cells) {
      arena.append(cell);
    }
    arena.truncate(keep);
    arena.append("new");
    arena.append(std::string(300, 'n'));
    Cells expected(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(keep));
    expected.push_back("new");
    expected.push_back(std::string(300, 'n'));
    EXPECT_EQ(contents(arena), expected);
  }
}

TEST(CellArenaTest, CopyIsIndependent) {
  CellArena arena;
  for (const std::string& cell : awkwardCells()) {
    arena.append(cell);
  }
  CellArena copy = arena;
  copy.truncate(2);
  copy.append("copy");
  arena.append("original");
  Cells expected = awkwardCells();
  expected.push_back("original");
  EXPECT_EQ(contents(arena), expected);
  EXPECT_EQ(contents(copy), (Cells{expected[0], expected[1], "copy"}));
}

// Random cells of random lengths, in bulk and one by one, against a vector
// of strings that does the same. Under a low text limit many appends are
// refused, and a refused append must change nothing.
TEST(CellArenaTest, AgreesWithAVectorOfStrings) {
  std::mt19937 random(7);
  for (uint32_t limit : {uint32_t{UINT32_MAX}, uint32_t{5000}}) {
    SCOPED_TRACE(limit);
    CellArena arena(limit);
    CellArena other;
    Cells model;
    Cells otherModel;
    int refused = 0;
    // Runs `change` on the arena and, unless it throws, `follow` on the model.
    const auto attempt = [&refused](auto change, auto follow) {
      try {
        change();
      } catch (const std::length_error&) {
        ++refused;
        return;
      }
      follow();
    };
    for (int step = 0; step < 4000; ++step) {
      const unsigned pick = random() % 10;
      const size_t length = random() % 8 == 0 ? random() % 700 : random() % 6;
      const std::string cell(length, static_cast<char>('a' + random() % 26));
      if (pick < 5) {
        attempt([&] { arena.append(cell); }, [&] { model.push_back(cell); });
      } else if (pick < 7) {
        other.append(cell);
        otherModel.push_back(cell);
      } else if (pick < 8 && !otherModel.empty()) {
        const size_t from = random() % otherModel.size();
        const size_t count = random() % (otherModel.size() - from + 1);
        attempt([&] { arena.appendRange(other, from, count); },
                [&] {
                  model.insert(model.end(), otherModel.begin() + static_cast<std::ptrdiff_t>(from),
                               otherModel.begin() + static_cast<std::ptrdiff_t>(from + count));
                });
      } else if (pick < 9) {
        const size_t count = random() % 4;
        attempt([&] { arena.appendCopies(cell, count); },
                [&] { model.insert(model.end(), count, cell); });
      } else if (!model.empty() && random() % 4 == 0) {
        const size_t keep = random() % model.size();
        arena.truncate(keep);
        model.resize(keep);
      }
      if (step % 500 == 0) {
        ASSERT_EQ(contents(arena), model);
      }
    }
    EXPECT_EQ(contents(arena), model);
    EXPECT_EQ(contents(other), otherModel);
    if (limit == UINT32_MAX) {
      EXPECT_EQ(refused, 0);
    } else {
      EXPECT_GT(refused, 0);
    }
  }
}

// Cells laid out in runs of equal length, so that chunks of ends fill and
// overflow where a case wants them to.
struct Run {
  size_t count;
  size_t length;
};

Cells cellsOf(const std::vector<Run>& runs) {
  Cells cells;
  size_t n = 0;
  for (const Run& run : runs) {
    for (size_t k = 0; k < run.count; ++k, ++n) {
      std::string cell(run.length, static_cast<char>('a' + n % 26));
      if (!cell.empty()) {
        // Each cell distinct at both ends, so a cell read from the wrong
        // place does not pass for the right one.
        cell.front() = static_cast<char>('A' + n % 26);
        cell.back() = static_cast<char>('0' + n % 10);
      }
      cells.push_back(std::move(cell));
    }
  }
  return cells;
}

constexpr size_t kChunk = CellArena::kChunkCells;

// The layouts that the ends' chunks must hold: a chunk full to its last
// cell and one past it; chunks of empty cells only; text whose offsets in
// one chunk pass 16 bits part way, from its first cell, or by one cell
// longer than a whole chunk's narrow range; and long cells among short ones
// across many chunks.
const std::vector<Run> kLayouts[] = {
    {{kChunk, 3}},
    {{kChunk + 1, 3}},
    {{kChunk - 1, 0}, {2, 5}, {kChunk, 0}},
    {{500, 100}, {600, 100}, {kChunk, 1}},
    {{1, 70000}, {kChunk + 3, 2}},
    {{3, 5}, {1, 65535 - 15}, {1, 1}, {1, 0}, {2, 9}},
    {{2 * kChunk, 7}, {1, 200000}, {kChunk, 0}, {1, 200000}, {3 * kChunk, 1}},
};

TEST(CellArenaTest, ChunksOfEndsHoldEveryLayout) {
  for (size_t layout = 0; layout < std::size(kLayouts); ++layout) {
    SCOPED_TRACE(layout);
    const Cells cells = cellsOf(kLayouts[layout]);
    CellArena arena;
    for (const std::string& cell : cells) {
      arena.append(cell);
    }
    ASSERT_EQ(contents(arena), cells);
    // The same cells in bulk, from the arena and by copies of each.
    CellArena ranged;
    ranged.appendRange(arena, 0, arena.size());
    EXPECT_EQ(contents(ranged), cells);
    CellArena copied;
    for (const std::string& cell : cells) {
      copied.appendCopies(cell, 1);
    }
    EXPECT_EQ(contents(copied), cells);
    const CellArena copy = arena;
    EXPECT_EQ(contents(copy), cells);
  }
}

// Truncating to either side of a chunk's edge, or into a chunk whose offsets
// went wide, then appending short and long cells, reads back as a vector
// does; a copy taken after the truncation agrees.
TEST(CellArenaTest, TruncateAcrossChunksThenAppend) {
  const Cells cells = cellsOf({{kChunk - 2, 4}, {3, 40000}, {kChunk, 2}, {2, 0}, {kChunk, 9}});
  const size_t keeps[] = {0,          1,          kChunk - 2,     kChunk - 1,       kChunk,
                          kChunk + 1, 2 * kChunk, 2 * kChunk + 1, cells.size() - 1, cells.size()};
  for (const size_t keep : keeps) {
    SCOPED_TRACE(keep);
    CellArena arena;
    for (const std::string& cell : cells) {
      arena.append(cell);
    }
    arena.truncate(keep);
    Cells expected(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(keep));
    ASSERT_EQ(contents(arena), expected);
    const Cells more = cellsOf({{kChunk + 5, 3}, {1, 70000}, {2, 1}});
    for (const std::string& cell : more) {
      arena.append(cell);
    }
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(contents(arena), expected);
    const CellArena copy = arena;
    EXPECT_EQ(contents(copy), expected);
  }
}

// The text limit holds across chunks and wide offsets alike: a refused
// append changes nothing, wherever in a chunk the column ends.
TEST(CellArenaTest, TheTextLimitHoldsAcrossChunks) {
  constexpr uint32_t kLimit = 300000;
  for (const size_t cellsBefore : {kChunk - 1, kChunk, kChunk + 1}) {
    SCOPED_TRACE(cellsBefore);
    CellArena arena(kLimit);
    Cells cells = cellsOf({{cellsBefore - 1, 2}, {1, 100000}});
    for (const std::string& cell : cells) {
      arena.append(cell);
    }
    EXPECT_THROW(arena.append(std::string(kLimit, 'x')), std::length_error);
    EXPECT_THROW(arena.appendCopies(std::string(1000, 'y'), 300), std::length_error);
    EXPECT_EQ(contents(arena), cells);
    arena.appendCopies("", 2 * kChunk);
    cells.insert(cells.end(), 2 * kChunk, "");
    arena.append("z");
    cells.push_back("z");
    EXPECT_EQ(contents(arena), cells);
  }
}

TEST(CellRangeTest, ViewsCellsInOrder) {
  CellArena arena;
  for (const char* cell : {"x", "", "yz"}) {
    arena.append(cell);
  }
  const CellRange range(&arena);
  EXPECT_EQ(range.size(), 3U);
  EXPECT_EQ(range[2], "yz");
  Cells seen;
  range.forEach([&seen](size_t, std::string_view cell) { seen.emplace_back(cell); });
  EXPECT_EQ(seen, (Cells{"x", "", "yz"}));
  EXPECT_TRUE(CellRange().empty());
  CellRange().forEach([](size_t, std::string_view) { ADD_FAILURE() << "a cell of no column"; });

  CellArena same;
  CellArena shorter;
  CellArena different;
  for (const char* cell : {"x", "", "yz"}) {
    same.append(cell);
  }
  for (const char* cell : {"x", ""}) {
    shorter.append(cell);
  }
  for (const char* cell : {"x", "y", "z"}) {
    different.append(cell);
  }
  EXPECT_TRUE(range == CellRange(&same));
  EXPECT_FALSE(range == CellRange(&shorter));
  EXPECT_FALSE(range == CellRange(&different));
  const CellRange none;
  const CellRange alsoNone;
  EXPECT_FALSE(range == none);
  EXPECT_TRUE(none == alsoNone);
}

}  // namespace
