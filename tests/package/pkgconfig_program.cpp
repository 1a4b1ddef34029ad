// A program of the kind a user builds against the installed libraries with
// pkg-config: statements through the language alone. It names nothing of the
// engine's or the storage's own, so the linker pulls those archives in only
// when they follow the language's on the command line.
#include <dbshell/engine/DBEngine.h>
#include <dbshell/language/Parserv4.h>

#include <string>
#include <vector>

int main() {
  DBEngine engine;
  const std::vector<std::string> lines = {
      "CREATE TABLE Pets ( Name VARCHAR(20) , Age INTEGER ) ;",
      "INSERT INTO Pets VALUES FROM ( \"Rex\" , 3 ) ;",
      "INSERT INTO Pets VALUES FROM ( \"Tom\" , 5 ) ;",
      "SHOW Pets ;",
  };
  for (const std::string& line : lines) {
    parse(line, engine);
  }
  return 0;
}
