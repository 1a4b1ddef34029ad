// Decodes tables from the input bytes, some with columns of unequal length,
// some of more than 1,024 rows, with values of up to 64 KiB and more, and
// applies a decoded sequence of algebra operations to them, checking each
// result against what the operation promises, uneven tables included (a
// cell that a short column lacks reads as "").
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/DBEngine.h"
#include "fuzz/FuzzSupport.h"
#include "storage/Attribute.h"
#include "storage/Relation.h"
#include "tests/support/Tables.h"

namespace {

// Hands out the input one byte at a time; 0 once it is used up.
class ByteReader {
 public:
  // Keeps the pointer without copying the bytes, so the input must outlive the reader.
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  // The position stops at the size, so reading on after the end is harmless and keeps giving 0.
  uint8_t next() { return done() ? 0 : data_[pos_++]; }
  template <size_t N>
  const std::string& pick(const std::array<std::string, N>& pool) {
    // The remainder maps every byte to a valid index: with five names, byte 7 picks index 2. The
    // result refers into the pool, which must outlive it.
    return pool[next() % N];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Few distinct names and values, so that equal ones meet often.
const std::array<std::string, 4> kTableNames = {"R", "S", "TEMP", "R Projection"};
const std::array<std::string, 5> kColumnNames = {"A", "B", "C", "D", ""};
const std::array<std::string, 4> kTypes = {"VARCHAR", "INTEGER", "VARCHAR(20)", "CHAR"};
// Short values, and values just past 16 and 64 bytes and 64 KiB, where the
// storage changes how it keeps them; two of each long size, alike but for
// the last byte, so that equal and unequal long values meet.
const std::array<std::string, 12> kValues = {"",
                                             "a",
                                             "b",
                                             "5",
                                             "05",
                                             "a b",
                                             std::string(17, 'x'),
                                             std::string(16, 'x') + "y",
                                             std::string(65, 'x'),
                                             std::string(64, 'x') + "y",
                                             std::string(65537, 'x'),
                                             std::string(65536, 'x') + "y"};

constexpr int kMaxColumns = 24;
constexpr int kMaxCells = 4096;
constexpr size_t kMaxProductBytes = size_t{16} << 20;
// Tables of more than a chunk of cells.
constexpr int kLargeRows = 1025;

// Aborts instead of using assert, so the checks also hold in builds that define NDEBUG, and a
// failure ends the process as a crash.
void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

Relation decodeTable(ByteReader& in) {
  const std::string& name = in.pick(kTableNames);
  const uint8_t header = in.next();
  const int columnCount = header % 5;
  const bool ragged = (header & 0x80) != 0;
  const bool large = (header & 0x40) != 0;
  const int rows = large ? kLargeRows + in.next() % 8 : in.next() % 6;
  std::vector<Attribute> columns;
  for (int c = 0; c < columnCount; ++c) {
    const std::string& columnName = in.pick(kColumnNames);
    const uint8_t flags = in.next();
    Attribute column(columnName, kTypes[flags % 4], (flags & 4) != 0,
                     static_cast<int8_t>(in.next()));
    const int cells = ragged ? (large ? rows - in.next() % 4 : in.next() % 6) : rows;
    if (large) {
      // Values in a cycle the input chooses: most are short, some long.
      const uint8_t step = in.next();
      const uint8_t start = in.next();
      for (int i = 0; i < cells; ++i) {
        const size_t pick = (start + static_cast<size_t>(i) * (step | 1)) % 97;
        column.addCell(kValues[pick < kValues.size() ? pick : pick % 6]);
      }
    } else {
      for (int i = 0; i < cells; ++i) {
        column.addCell(in.pick(kValues));
      }
    }
    columns.push_back(std::move(column));
  }
  return Relation(name, std::move(columns));
}

// True as well for a table without columns, so callers that need at least one column test for that
// themselves.
bool rectangular(const Relation& table) {
  for (const Attribute& column : table.columns()) {
    if (column.getSize() != table.tupleCount()) {
      return false;
    }
  }
  return true;
}

// Cell `row` of `column`, "" where the column is too short.
std::string cellOf(const Attribute& column, int row) {
  return row < column.getSize() ? std::string(column.cells()[static_cast<size_t>(row)])
                                : std::string();
}

// Tuple `row` of the table, with "" for the cells that short columns lack.
Tuple paddedTuple(const Relation& table, int row) {
  Tuple tuple;
  for (const Attribute& column : table.columns()) {
    tuple.push_back(cellOf(column, row));
  }
  return tuple;
}

// The bytes of the table's cells.
size_t bytesOf(const Relation& table) {
  size_t bytes = 0;
  for (const Attribute& column : table.columns()) {
    column.cells().forEach([&bytes](size_t, std::string_view cell) { bytes += cell.size(); });
  }
  return bytes;
}

int largestColumn(const Relation& table) {
  int largest = 0;
  for (const Attribute& column : table.columns()) {
    largest = std::max(largest, column.getSize());
  }
  return largest;
}

// Name, type, key flag and declared length equal; cells not compared.
bool sameShape(const Attribute& a, const Attribute& b) {
  return a.getName() == b.getName() && a.getType() == b.getType() && a.isKey() == b.isKey() &&
         a.getLength() == b.getLength();
}

// Unlike sameShape, also requires the same cells in the same order.
bool sameColumn(const Attribute& a, const Attribute& b) {
  return sameShape(a, b) && a.cells() == b.cells();
}

bool sameTable(const Relation& a, const Relation& b) {
  if (a.getTableName() != b.getTableName() || a.columns().size() != b.columns().size()) {
    return false;
  }
  for (size_t j = 0; j < a.columns().size(); ++j) {
    if (!sameColumn(a.columns()[j], b.columns()[j])) {
      return false;
    }
  }
  return true;
}

// The first match wins when several columns share the name. The pointer leads into the table and
// is valid only while its columns stay in place.
const Attribute* firstColumnNamed(const Relation& table, const std::string& name) {
  for (const Attribute& column : table.columns()) {
    if (column.getName() == name) {
      return &column;
    }
  }
  return nullptr;
}

Relation checkedSelection(const DBEngine& engine, const std::string& name, const std::string& value,
                          const Relation& table) {
  Relation result = engine.selection(name, value, table);
  const Attribute* key = firstColumnNamed(table, name);
  if (key == nullptr) {
    return result;
  }
  check(result.getTableName() == "TEMP");
  check(result.columns().size() == table.columns().size());
  for (size_t j = 0; j < table.columns().size(); ++j) {
    check(sameShape(result.columns()[j], table.columns()[j]));
  }
  // The key column's cells decide which tuples are taken, uneven or not.
  std::vector<Tuple> expected;
  for (int i = 0; i < key->getSize(); ++i) {
    if (key->cells()[static_cast<size_t>(i)] == value) {
      expected.push_back(paddedTuple(table, i));
    }
  }
  check(rectangular(result));
  check(tuplesOf(result) == expected);
  return result;
}

// The expected order follows the list of names first and the table's columns second: names A, B on
// columns A, B, A must give columns 0, 2, 1. Cells are compared too, so uneven columns must come
// through unchanged.
Relation checkedProjection(const DBEngine& engine, const std::vector<std::string>& names,
                           const Relation& table) {
  Relation result = engine.projection(names, table);
  check(result.getTableName() == table.getTableName() + " Projection");
  std::vector<const Attribute*> expected;
  for (const std::string& name : names) {
    for (const Attribute& column : table.columns()) {
      if (column.getName() == name) {
        expected.push_back(&column);
      }
    }
  }
  check(result.columns().size() == expected.size());
  for (size_t j = 0; j < expected.size(); ++j) {
    check(sameColumn(result.columns()[j], *expected[j]));
  }
  return result;
}

Relation checkedProduct(const DBEngine& engine, const std::string& name, const Relation& a,
                        const Relation& b) {
  Relation result = engine.product(name, a, b);
  check(result.getTableName() == name);
  check(result.columns().size() == a.columns().size() + b.columns().size());
  for (size_t j = 0; j < result.columns().size(); ++j) {
    const Attribute& source =
        j < a.columns().size() ? a.columns()[j] : b.columns()[j - a.columns().size()];
    check(sameShape(result.columns()[j], source));
  }
  if (!a.columns().empty() && !b.columns().empty()) {
    // Every tuple of the first joined with every tuple of the second, in
    // order; the tuple counts are the first columns', and a cell that a
    // shorter column lacks reads as "".
    check(rectangular(result));
    check(result.tupleCount() == a.tupleCount() * b.tupleCount());
    for (int i = 0; i < a.tupleCount(); ++i) {
      for (int k = 0; k < b.tupleCount(); ++k) {
        Tuple joined = paddedTuple(a, i);
        const Tuple right = paddedTuple(b, k);
        joined.insert(joined.end(), right.begin(), right.end());
        check(result.getTuple(i * b.tupleCount() + k) == joined);
      }
    }
  }
  return result;
}

void checkedRename(const DBEngine& engine, Relation& table, const std::vector<std::string>& from,
                   const std::vector<std::string>& to) {
  // rename works in place, so the state to compare with has to be copied before the call.
  const Relation before = table;
  engine.rename(table, from, to);
  // A rename takes effect only when the old names are the table's complete list in its own order
  // and there are as many new ones; otherwise the names must stay as they were.
  const bool accepted = from.size() == to.size() && from == before.getAttributeNames();
  check(table.getTableName() == before.getTableName());
  check(table.columns().size() == before.columns().size());
  check(table.getAttributeNames() == (accepted ? to : before.getAttributeNames()));
  for (size_t j = 0; j < table.columns().size(); ++j) {
    const Attribute& now = table.columns()[j];
    const Attribute& then = before.columns()[j];
    check(now.getType() == then.getType() && now.isKey() == then.isKey() &&
          now.getLength() == then.getLength() && now.cells() == then.cells());
  }
}

Relation checkedUnion(const DBEngine& engine, const Relation& a, const Relation& b) {
  Relation result = engine.setUnion(a, b);
  if (a.getAttributeNames() != b.getAttributeNames()) {
    check(sameTable(result, a));
    return result;
  }
  if (!rectangular(a) || !rectangular(b)) {
    if (largestColumn(a) + largestColumn(b) > 400) {
      return result;
    }
    // Uneven columns: each tuple of b is compared with the result's tuples
    // as the result grows, and appended when none is equal.
    Relation expected = a;
    for (const Tuple& tuple : tuplesOf(b)) {
      bool present = false;
      for (const Tuple& kept : tuplesOf(expected)) {
        present = present || kept == tuple;
      }
      if (!present) {
        expected.insertTuple(tuple);
      }
    }
    check(sameTable(result, expected));
    return result;
  }
  check(result.getTableName() == a.getTableName());
  check(result.columns().size() == a.columns().size());
  for (size_t j = 0; j < a.columns().size(); ++j) {
    check(sameShape(result.columns()[j], a.columns()[j]));
  }
  std::vector<Tuple> expected = tuplesOf(a);
  std::set<Tuple> present(expected.begin(), expected.end());
  for (const Tuple& tuple : tuplesOf(b)) {
    if (present.insert(tuple).second) {
      expected.push_back(tuple);
    }
  }
  check(rectangular(result));
  check(tuplesOf(result) == expected);
  return result;
}

// Gives 0 to 4 names, possibly repeated or absent from the table they are used on.
std::vector<std::string> decodeNames(ByteReader& in) {
  std::vector<std::string> names;
  const int count = in.next() % 5;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    names.push_back(in.pick(kColumnNames));
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prepareFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const DBEngine engine;
  std::vector<Relation> slots;
  slots.push_back(decodeTable(in));
  slots.push_back(decodeTable(in));
  slots.push_back(slots[0]);

  for (int step = 0; step < 24 && !in.done(); ++step) {
    const uint8_t op = in.next();
    Relation& x = slots[in.next() % 3];
    Relation& y = slots[in.next() % 3];
    const size_t target = in.next() % 3;
    switch (op % 5) {
      case 0: {
        const std::string& name = in.pick(kColumnNames);
        const std::string& value = in.pick(kValues);
        slots[target] = checkedSelection(engine, name, value, x);
        break;
      }
      case 1: {
        // A name that several columns bear takes them all, once for each
        // time it is listed: projections of projections multiply columns,
        // so only tables of up to kMaxColumns are projected.
        const std::vector<std::string> names = decodeNames(in);
        if (x.getSize() <= kMaxColumns) {
          slots[target] = checkedProjection(engine, names, x);
        }
        break;
      }
      case 2: {
        const std::string& name = in.pick(kTableNames);
        // Each cell of one table is copied once for every tuple of the
        // other: long values bound the product too.
        const auto rowsX = static_cast<size_t>(std::max(1, largestColumn(x)));
        const auto rowsY = static_cast<size_t>(std::max(1, largestColumn(y)));
        if (x.getSize() + y.getSize() <= kMaxColumns &&
            largestColumn(x) * std::max(1, largestColumn(y)) <= kMaxCells &&
            bytesOf(x) * rowsY + bytesOf(y) * rowsX <= kMaxProductBytes) {
          slots[target] = checkedProduct(engine, name, x, y);
        }
        break;
      }
      case 3: {
        // Old names: the table's own, one of them changed, or any list.
        std::vector<std::string> from = x.getAttributeNames();
        const uint8_t mode = in.next();
        if (mode % 3 == 1 && !from.empty()) {
          from[in.next() % from.size()] = in.pick(kColumnNames);
        } else if (mode % 3 == 2) {
          from = decodeNames(in);
        }
        std::vector<std::string> to;
        const size_t count = (mode & 0x80) != 0 ? in.next() % 5 : from.size();
        for (size_t i = 0; i < count; ++i) {
          to.push_back(in.pick(kColumnNames));
        }
        checkedRename(engine, x, from, to);
        break;
      }
      default:
        // Unions grow tables without bound across the steps, and the checks
        // compare every pair of tuples: beyond a few hundred, an input only
        // measures the time of those checks.
        if (largestColumn(x) + largestColumn(y) <= 2 * kMaxCells) {
          slots[target] = checkedUnion(engine, x, y);
        }
        break;
    }
  }
  return 0;
}
