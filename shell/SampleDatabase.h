#pragma once

#include "engine/DBEngine.h"

// Adds the shell's two sample tables to `engine`: "Food" and "MoarFood", each
// with the VARCHAR(20) columns Breakfast (the key), Lunch and Dinner and three
// tuples. Prints nothing.
void createSampleTables(DBEngine& engine);
