// Builds two small tables and runs the engine's relational algebra on them:
// selection, projection, product, rename and union, printing each result.
#include <dbshell/engine/DBEngine.h>
#include <dbshell/storage/Attribute.h>
#include <dbshell/storage/Relation.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

// Every column gets the same type and length, so only names and rows vary; each row lists its
// cells in the order of the columns.
Relation makeTable(const std::string& name, const std::vector<std::string>& columns,
                   const std::vector<Tuple>& rows) {
  std::vector<Attribute> attributes;
  attributes.reserve(columns.size());
  for (const std::string& column : columns) {
    attributes.emplace_back(column, "VARCHAR", false, 20);
  }
  Relation table(name, attributes);
  for (const Tuple& row : rows) {
    table.insertTuple(row);
  }
  return table;
}

}  // namespace

int main() {
  DBEngine engine;
  Relation pets =
      makeTable("Pets", {"Name", "Kind"}, {{"Rex", "dog"}, {"Tom", "cat"}, {"Fido", "dog"}});
  Relation owners = makeTable("Owners", {"Owner"}, {{"Ann"}, {"Bob"}});

  std::cout << "Selection of the dogs:\n";
  engine.selection("Kind", "dog", pets).display();

  std::cout << "Projection onto Kind, then Name:\n";
  engine.projection({"Kind", "Name"}, pets).display();

  std::cout << "Product of Pets and Owners:\n";
  // Three pets times two owners give six tuples, each with the columns Name, Kind and Owner.
  engine.product("PetsOwners", pets, owners).display();

  std::cout << "Pets with its columns renamed:\n";
  // rename changes its argument in place, so it works on a copy: the union below needs Pets to
  // keep the column names it shares with MorePets.
  Relation renamed = pets;
  engine.rename(renamed, {"Name", "Kind"}, {"Pet", "Species"});
  renamed.display();

  std::cout << "Union of Pets with more pets:\n";
  // Tom the cat is already in Pets, so the union gains only Polly and ends with four tuples.
  Relation more = makeTable("MorePets", {"Name", "Kind"}, {{"Tom", "cat"}, {"Polly", "parrot"}});
  engine.setUnion(pets, more).display();
  return 0;
}
