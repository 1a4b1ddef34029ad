#pragma once

// The tables the algebra benchmarks run on, built the same way for the
// engine's own figures and for the race against SQLite.
#include <random>
#include <string>
#include <vector>

#include "storage/Attribute.h"
#include "storage/Relation.h"

// A table of `count` tuples with the three columns `names`: the first takes
// 10 values (a selection keeps about a tenth), the second a 17-character name
// (past the short-string buffer), the third a number below a million. Tuples
// are drawn with `seed`; a share `fromOther` of them, if `other` is given,
// are copies of random tuples of `other`.
inline Relation makeTable(const std::string& name, const std::vector<std::string>& names, int count,
                          unsigned seed, const Relation* other = nullptr, double fromOther = 0) {
  Relation table(
      name, {Attribute(names[0], "VARCHAR", false, 4), Attribute(names[1], "VARCHAR", false, 20),
             Attribute(names[2], "INTEGER", false)});
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> key(0, 9);
  std::uniform_int_distribution<int> number(0, 999999);
  std::bernoulli_distribution copy(fromOther);
  for (int i = 0; i < count; ++i) {
    if (other != nullptr && other->tupleCount() > 0 && copy(random)) {
      table.insertTuple(other->getTuple(static_cast<int>(random() % other->tupleCount())));
      continue;
    }
    std::string b = "customer-" + std::to_string(10000000 + number(random));
    table.insertTuple({"k" + std::to_string(key(random)), b, std::to_string(number(random))});
  }
  return table;
}
