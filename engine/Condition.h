#pragma once

#include <string>

#include "../storage/Export.h"
#include "../storage/Relation.h"

namespace dbshell {
inline namespace v2 {

// Returns a table named "TEMP" with every column of `table` (name, type, key
// flag, declared length) and those tuples whose cell in the first column named
// `columnName` equals `value` exactly, in table order, duplicates included.
// No such column: prints the missing-column message of getAttributeByName and
// returns the columns with no cells.
DBSHELL_EXPORT Relation equality(const std::string& columnName, const std::string& value,
                                 const Relation& table);

namespace internal {

// equality as the library's own calls reach it: a hidden symbol in the same
// object, so that a program that defines equality's own symbol can neither
// take the library's calls (shared library) nor keep that object out of a
// static link (which then fails with the symbol defined twice).
Relation equalRows(const std::string& columnName, const std::string& value, const Relation& table);

}  // namespace internal

}  // namespace v2
}  // namespace dbshell

#ifndef DBSHELL_NO_GLOBAL_NAMES
using dbshell::equality;
#endif
