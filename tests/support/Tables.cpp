/*
 * Builds tables for tests and turns them back into plain tuples. Written-out tables pass through
 * makeTable, which inserts row by row, so a row of the wrong width is refused there as in any
 * insert. The random builders depend only on their arguments and the generator's state, so the
 * order of draws is part of the result.
 */
#include "tests/support/Tables.h"

#include <cstddef>
#include <utility>

Relation makeTable(const std::string& name, std::vector<Attribute> columns,
                   const std::vector<Tuple>& rows) {
  Relation table(name, std::move(columns));
  for (const Tuple& row : rows) {
    table.insertTuple(row);
  }
  return table;
}

Relation makeVarcharTable(const std::string& name, const std::vector<std::string>& names,
                          const std::vector<Tuple>& rows) {
  std::vector<Attribute> columns;
  columns.reserve(names.size());
  for (const std::string& column : names) {
    columns.emplace_back(column, "VARCHAR", false, 10);
  }
  return makeTable(name, std::move(columns), rows);
}

Attribute withCells(Attribute column, const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) {
    column.addCell(cell);
  }
  return column;
}

std::vector<Tuple> tuplesOf(const Relation& table) {
  std::vector<Tuple> tuples;
  tuples.reserve(static_cast<size_t>(table.tupleCount()));
  for (int i = 0; i < table.tupleCount(); ++i) {
    tuples.push_back(table.getTuple(i));
  }
  return tuples;
}

Relation randomSmallTable(std::mt19937& random, const std::string& name, const std::string& prefix,
                          int columnCount, const std::vector<std::string>& values) {
  std::vector<Attribute> columns;
  columns.reserve(static_cast<size_t>(columnCount));
  for (int i = 0; i < columnCount; ++i) {
    columns.emplace_back(prefix + std::to_string(i), i % 2 == 0 ? "INTEGER" : "VARCHAR", i == 0,
                         i % 2 == 0 ? 0 : 8);
  }
  Relation table(name, columns);
  const int count = std::uniform_int_distribution<int>(0, 12)(random);
  // The values must not be empty: size() - 1 would wrap around to the largest size_t.
  std::uniform_int_distribution<size_t> value(0, values.size() - 1);
  for (int i = 0; i < count; ++i) {
    // The first tuple has nothing to copy, and i > 0 also keeps the modulo below from dividing by
    // zero. For i = 4 the copied index is 0 to 3.
    if (i > 0 && random() % 3 == 0) {
      table.insertTuple(table.getTuple(static_cast<int>(random() % static_cast<unsigned>(i))));
      continue;
    }
    Tuple tuple;
    for (int j = 0; j < columnCount; ++j) {
      tuple.push_back(values[value(random)]);
    }
    table.insertTuple(tuple);
  }
  return table;
}

Relation randomLargeTable(const std::string& name, const std::vector<std::string>& names, int count,
                          unsigned seed, const Relation* other, double fromOther) {
  Relation table(
      name, {Attribute(names[0], "VARCHAR", false, 4), Attribute(names[1], "VARCHAR", false, 20),
             Attribute(names[2], "INTEGER", false)});
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> key(0, 9);
  std::uniform_int_distribution<int> number(0, 999999);
  std::bernoulli_distribution copy(fromOther);
  for (int i = 0; i < count; ++i) {
    // The draw for copying happens only when other has tuples, so the same seed gives a different
    // sequence with and without it.
    if (other != nullptr && other->tupleCount() > 0 && copy(random)) {
      table.insertTuple(other->getTuple(static_cast<int>(random() % other->tupleCount())));
      continue;
    }
    // Adding 10000000 keeps the number at eight digits, so each name has 9 + 8 = 17 characters.
    std::string b = "customer-" + std::to_string(10000000 + number(random));
    // Braces evaluate left to right, so the key is drawn before the last number.
    table.insertTuple({"k" + std::to_string(key(random)), b, std::to_string(number(random))});
  }
  return table;
}
