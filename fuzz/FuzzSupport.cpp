#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "shell/SampleDatabase.h"
#include "tests/support/Output.h"

void prepareFuzzProcess() {
  // Never destroyed, and held by the stream alone: standard output is still
  // flushed at exit, after the destructors of static objects have run.
  std::cout.rdbuf(new NullBuffer);

  // Static so that the captureless exit handler can reach it, and constructed before that handler
  // is registered, so it is destroyed only after the handler has run.
  static std::string scratch;
  const char* base = std::getenv("TMPDIR");
  scratch = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dbshell-fuzz-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) {
    std::perror("fuzz scratch directory");
    std::abort();
  }
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
}

void installSampleDatabase(DBEngine& engine) {
  createSampleTables(engine);
  engine.setExitHandler([](int status) { throw RunEnded{status}; });
}
