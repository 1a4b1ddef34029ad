/*
 * Builds two fixed three-by-three tables from literals written row by row, turning each into
 * columns for the engine.
 */
#include "shell/SampleDatabase.h"

#include <utility>
#include <vector>

#include "storage/Attribute.h"

namespace {

std::vector<Attribute> sampleColumns(const char* const (&cells)[3][3]) {
  const char* const names[3] = {"Breakfast", "Lunch", "Dinner"};
  std::vector<Attribute> columns;
  columns.reserve(3);
  for (int c = 0; c < 3; ++c) {
    Attribute column(names[c], "VARCHAR(20)", c == 0);
    // The literals are rows but an Attribute is a column, so column c takes entry c of each row:
    // for Food, c = 1 gathers Turkey Sandwich, Caesar Salad and Pizza.
    for (const auto& tuple : cells) {
      column.addCell(tuple[c]);
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

}  // namespace

void createSampleTables(DBEngine& engine) {
  const char* const food[3][3] = {{"Pancakes", "Turkey Sandwich", "Steak"},
                                  {"Waffles", "Caesar Salad", "Shrimp"},
                                  {"Biscuits", "Pizza", "Ribs"}};
  const char* const moarFood[3][3] = {{"Pancakes", "Turkey Sandwich", "Steak"},
                                      {"Bacon", "Pasta Salad", "Fajitas"},
                                      {"Eggs", "Taco", "Spaghetti"}};
  engine.createTable("Food", sampleColumns(food));
  engine.createTable("MoarFood", sampleColumns(moarFood));
}
