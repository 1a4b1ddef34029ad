#include "engine/Condition.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/SameBytes.h"

namespace dbshell {
inline namespace v2 {

Relation internal::equalRows(const std::string& columnName, const std::string& value,
                             const Relation& table) {
  const std::vector<Attribute>& source = table.columns();
  std::vector<Attribute> result;
  result.reserve(source.size());
  for (const Attribute& column : source) {
    result.push_back(column.withoutCells());
  }

  const Attribute* key = nullptr;
  for (const Attribute& column : source) {
    if (column.getName() == columnName) {
      key = &column;
      break;
    }
  }
  if (key == nullptr) {
    // A table without columns lacks every name: the lookup prints the
    // storage's missing-column message without copying `table`.
    Relation(table.getTableName()).getAttributeByName(columnName);
    return Relation("TEMP", std::move(result));
  }

  // The key column decides the tuple positions; a shorter column reads as "".
  std::vector<int> matches;
  key->cells().forEach([&matches, &value](size_t j, std::string_view cell) {
    if (sameBytes(cell, value)) {
      matches.push_back(static_cast<int>(j));
    }
  });
  // Every selected cell of the key column is `value`: it is not read again.
  for (size_t i = 0; i < source.size(); ++i) {
    if (&source[i] == key) {
      result[i].addCopies(value, static_cast<int>(matches.size()));
    } else {
      result[i].addCellsAt(source[i], matches);
    }
  }
  return Relation("TEMP", std::move(result));
}

Relation equality(const std::string& columnName, const std::string& value, const Relation& table) {
  return internal::equalRows(columnName, value, table);
}

}  // namespace v2
}  // namespace dbshell
