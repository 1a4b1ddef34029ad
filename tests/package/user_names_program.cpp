// A program with global names of its own that the library's interface uses
// too: a function equality with the parameters of the library's, a struct
// Attribute and a type Tuple.
//   DBSHELL_NO_GLOBAL_NAMES  it compiles, and the library's selection keeps
//                            its own result: 1 of the 2 rows;
//   no macro                 it does not compile: each of the three names
//                            conflicts with the library's global ones;
//   USER_NAMES_FUNCTION_ONLY it defines only equality and includes no header
//                            that declares the library's, so it compiles
//                            with the global names, and selection must still
//                            keep its result.
// With USER_NAMES_INTERPOSE it defines, in place of a global equality, the
// library's own symbol (dbshell::v2::equality): linked to the shared library,
// which binds its calls inside itself, selection must still keep its result.
#ifndef USER_NAMES_FUNCTION_ONLY
#include <dbshell/engine/Condition.h>
#endif
#include <dbshell/engine/DBEngine.h>
#include <dbshell/language/Parserv4.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {
// How many times the program's equality ran.
int& ownCalls() {
  static int calls = 0;
  return calls;
}
}  // namespace

#ifdef USER_NAMES_INTERPOSE
namespace dbshell {
inline namespace v2 {
#endif
// Every row, unlike the library's: a call that binds here shows in the count.
dbshell::Relation equality(const std::string& /*columnName*/, const std::string& /*value*/,
                           const dbshell::Relation& table) {
  ++ownCalls();
  dbshell::Relation all(table.getTableName(), table.getAttributes());
  return all;
}
#ifdef USER_NAMES_INTERPOSE
}  // namespace v2
}  // namespace dbshell
#endif

#if !defined(USER_NAMES_FUNCTION_ONLY) && !defined(USER_NAMES_INTERPOSE)
struct Attribute {
  std::string label;
  int width = 0;
};
using Tuple = std::pair<int, int>;
#endif

int main() {
  dbshell::DBEngine engine;
  for (const char* line : {"CREATE TABLE Pets ( Name VARCHAR(20) , Age INTEGER ) ;",
                           "INSERT INTO Pets VALUES FROM ( \"Rex\" , 3 ) ;",
                           "INSERT INTO Pets VALUES FROM ( \"Tom\" , 5 ) ;"}) {
    dbshell::parse(line, engine);
  }
  const dbshell::Relation* pets = engine.findTable("Pets");
  if (pets == nullptr || pets->tupleCount() != 2) {
    std::printf("Pets was not created with 2 rows\n");
    return 1;
  }
  const int selected = engine.selection("Name", "Rex", *pets).tupleCount();
  std::printf("selection: %d row(s), the program's equality called %d time(s)\n", selected,
              ownCalls());
  bool right = selected == 1 && ownCalls() == 0;
#ifndef USER_NAMES_INTERPOSE
  // The program's own function is the one its unqualified calls reach.
  const int own = ::equality("Name", "Rex", *pets).tupleCount();
  std::printf("the program's equality: %d row(s)\n", own);
  right = right && own == 2 && ownCalls() == 1;
#endif
#if !defined(USER_NAMES_FUNCTION_ONLY) && !defined(USER_NAMES_INTERPOSE)
  const int library = dbshell::equality("Name", "Tom", *pets).tupleCount();
  const Attribute mine{"width", 7};
  const Tuple pair{mine.width, library};
  const dbshell::Tuple row = pets->getTuple(1);
  std::printf("the program's Attribute %s %d, Tuple (%d, %d), the library's Tuple %s %s\n",
              mine.label.c_str(), mine.width, pair.first, pair.second, row[0].c_str(),
              row[1].c_str());
  right = right && library == 1 && row == dbshell::Tuple{"Tom", "5"};
#endif
  return right ? 0 : 1;
}
