#pragma once

// Tables for tests, benchmarks and fuzz targets: small tables written out row
// by row, loose columns of any length, and random tables drawn from a seed.
#include <random>
#include <string>
#include <vector>

#include "storage/Attribute.h"
#include "storage/Relation.h"

// A table named `name` with `columns` (their cells kept), then `rows` inserted in order.
Relation makeTable(const std::string& name, std::vector<Attribute> columns,
                   const std::vector<Tuple>& rows);

// A table whose columns are named `names`, each of type VARCHAR with declared
// length 10 and no key, filled with `rows`.
Relation makeVarcharTable(const std::string& name, const std::vector<std::string>& names,
                          const std::vector<Tuple>& rows);

// `column` with `cells` appended in order; columns of a table built from
// such columns may differ in length.
Attribute withCells(Attribute column, const std::vector<std::string>& cells);

// Every tuple of `table`, in order: getTuple(0 .. tupleCount() - 1).
std::vector<Tuple> tuplesOf(const Relation& table);

// A table of `columnCount` columns named `prefix`0, `prefix`1, ... (even positions INTEGER, the
// first a key; odd ones VARCHAR of length 8) and 0 to 12 tuples drawn from `random`, their cells
// from `values`; a third of the tuples after the first are copies of earlier ones.
Relation randomSmallTable(std::mt19937& random, const std::string& name, const std::string& prefix,
                          int columnCount, const std::vector<std::string>& values);

// A table of `count` tuples with the three columns `names`: the first takes
// 10 values (a selection keeps about a tenth), the second a 17-character name
// (past the short-string buffer), the third a number below a million. Tuples
// are drawn with `seed`; a share `fromOther` of them, if `other` is given,
// are copies of random tuples of `other`.
Relation randomLargeTable(const std::string& name, const std::vector<std::string>& names, int count,
                          unsigned seed, const Relation* other = nullptr, double fromOther = 0);
