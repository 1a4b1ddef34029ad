#include "engine/Condition.h"

Relation equality(const std::string& columnName, const std::string& value, const Relation& table) {
  // Placeholder until selection lands: the columns with no cells.
  (void)columnName;
  (void)value;
  std::vector<Attribute> columns = table.getAttributes();
  for (Attribute& column : columns) {
    column.clearAllValues();
  }
  return Relation("TEMP", std::move(columns));
}
