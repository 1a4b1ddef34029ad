// Feeds arbitrary bytes, split into lines, through parse on a fresh engine
// holding the sample tables, as the shell's command loop would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/DBEngine.h"
#include "fuzz/FuzzSupport.h"
#include "storage/Relation.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prepareFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DBEngine engine;
  installSampleDatabase(engine);
  const int status =
      runSession(engine, std::string_view(reinterpret_cast<const char*>(data), size));
  // EXIT ends with 0; an unknown table and the fatal INSERT stops with 1.
  if (status != -1 && status != 0 && status != 1) {
    std::abort();
  }
  // Statements only ever add whole tuples, so every table stays rectangular.
  for (const Relation& table : engine.getRelations()) {
    for (const Attribute& column : table.columns()) {
      if (column.getSize() != table.tupleCount()) {
        std::abort();
      }
    }
  }
  return 0;
}
