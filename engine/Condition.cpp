#include "engine/Condition.h"

#include <utility>
#include <vector>

Relation equality(const std::string& columnName, const std::string& value, const Relation& table) {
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
  const std::vector<std::string>& keys = key->cells();
  for (size_t j = 0; j < keys.size(); ++j) {
    if (keys[j] == value) {
      matches.push_back(static_cast<int>(j));
    }
  }
  for (size_t i = 0; i < source.size(); ++i) {
    result[i].reserve(static_cast<int>(matches.size()));
    result[i].addCellsAt(source[i], matches);
  }
  return Relation("TEMP", std::move(result));
}
