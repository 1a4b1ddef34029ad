// A program that defines functions of its own under the names of the
// library's internal helpers. It must build and run against the library, the
// library must keep calling its own helpers, and the program its own.
#include <dbshell/engine/DBEngine.h>
#include <dbshell/language/Parserv4.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {
// How many times the functions below were called.
int& ownCalls() {
  static int calls = 0;
  return calls;
}
}  // namespace

void syntaxError(const char* message) {
  ++ownCalls();
  std::printf("the program's syntaxError: %s\n", message);
}

char* allocateBlock(size_t bytes, bool /*hugePages*/) {
  ++ownCalls();
  return static_cast<char*>(std::malloc(bytes));
}

void freeBlock(char* block) {
  ++ownCalls();
  std::free(block);
}

void writeOut(std::string_view text) {
  ++ownCalls();
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int main() {
  {
    DBEngine engine;
    const std::vector<std::string> lines = {
        "CREATE TABLE Pets ( Name VARCHAR(20) , Age INTEGER ) ;",
        "INSERT INTO Pets VALUES FROM ( \"Rex\" , 3 ) ;",
        "INSERT Pets VALUES FROM ( \"Tom\" , 5 ) ;",
        "SHOW Pets ;",
    };
    for (const std::string& line : lines) {
      parse(line, engine);
    }
    LineParser parser;
    parser.parse("INSERT INTO Pets VALUES FROM ( \"Tom\" , 5 ) ;", engine);
    parser.parse("SHOW Pets ;", engine);
  }
  std::cout.flush();
  if (ownCalls() != 0) {
    std::printf("the library called the program's functions %d times\n", ownCalls());
    return 1;
  }
  syntaxError("its own");
  freeBlock(allocateBlock(16, false));
  writeOut("the program's writeOut\n");
  std::fflush(stdout);
  return ownCalls() == 4 ? 0 : 1;
}
