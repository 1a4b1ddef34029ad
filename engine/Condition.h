#pragma once

#include <string>

#include "storage/Relation.h"

// Returns a table named "TEMP" with every column of `table` and those tuples
// whose cell in the first column named `columnName` equals `value`, in order.
Relation equality(const std::string& columnName, const std::string& value, const Relation& table);
