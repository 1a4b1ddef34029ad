// Feeds arbitrary bytes, split into lines, to a fresh engine holding the
// sample tables, twice: through the shell's line path and through the
// library's steps. Both must print the same bytes, end the same way, leave
// the same tables and log the same lines (the shell's log refers to the
// cells of its INSERTs, the library's keeps their text); every table stays
// rectangular.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/DBEngine.h"
#include "fuzz/FuzzSupport.h"
#include "storage/Relation.h"

namespace {

struct Outcome {
  int status;
  std::string output;  // what the session printed, a listing of every table, the log
};

Outcome run(std::string_view input, LinePath path) {
  DBEngine engine;
  installSampleDatabase(engine);
  std::stringbuf printed;
  std::streambuf* const previous = std::cout.rdbuf(&printed);
  const int status = runSession(engine, input, path);
  for (const Relation& table : engine.getRelations()) {
    // Statements only ever add whole tuples.
    for (const Attribute& column : table.columns()) {
      if (column.getSize() != table.tupleCount()) {
        std::abort();
      }
    }
    table.display();
  }
  engine.commandLog().writeTo(std::cout);
  std::cout.flush();
  std::cout.rdbuf(previous);
  return {status, printed.str()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prepareFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Outcome shell = run(input, LinePath::kShell);
  // EXIT ends with 0; an unknown table and the fatal INSERT stops with 1.
  if (shell.status != -1 && shell.status != 0 && shell.status != 1) {
    std::abort();
  }
  const Outcome library = run(input, LinePath::kLibrary);
  if (library.status != shell.status || library.output != shell.output) {
    std::abort();
  }
  return 0;
}
