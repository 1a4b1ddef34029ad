// The shell's line path (LineParser, and parse, which runs one) against the
// library's path (storeCommands, tokenize, par_line and the TokenList
// handlers): line by line, the same output and the same end of the run;
// afterwards the same command log and the same catalogue.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "language/Parserv4.h"
#include "shell/SampleDatabase.h"
#include "tests/support/Output.h"

namespace {

using Lines = std::vector<std::string>;

// One way of handing a line to the language.
enum class Path { kLibrary, kLineParser, kParse };

const char* pathName(Path path) {
  switch (path) {
    case Path::kLibrary:
      return "tokenize and par_line";
    case Path::kLineParser:
      return "LineParser";
    case Path::kParse:
      return "parse";
  }
  return "?";
}

// A run of the language on lines, by one path, from the sample database.
class Session {
 public:
  explicit Session(Path path) : path_(path) {
    createSampleTables(engine_);
    engine_.setExitHandler([](int status) { throw status; });
  }

  // Hands the line on; returns what it printed and, when the line ended the
  // run, the status (the session itself goes on, as a fresh run would not).
  std::string run(const std::string& line, std::optional<int>& status) {
    CapturedStdout output;
    status.reset();
    try {
      switch (path_) {
        case Path::kLibrary:
          engine_.storeCommands(line);
          par_line(tokenize(line), engine_);
          break;
        case Path::kLineParser:
          parser_.parse(line, engine_);
          break;
        case Path::kParse:
          parse(line, engine_);
          break;
      }
    } catch (int ended) {
      status = ended;
    }
    return output.take();
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const char* name() const { return pathName(path_); }

  // The command log as save writes it.
  std::string log() {
    const std::string name = std::string("log-") + std::to_string(static_cast<int>(path_));
    engine_.save(name);
    std::ifstream file(name + ".txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  // The rows of every table together.
  int rows() const {
    int count = 0;
    for (const Relation& table : engine_.getRelations()) {
      count += table.tupleCount();
    }
    return count;
  }

  // Every table: name, and per column its name, type, key flag, declared
  // length and cells, each text preceded by its length.
  std::string catalogue() const {
    std::string text;
    const auto add = [&text](const std::string& item) {
      text += std::to_string(item.size()) + ":" + item + " ";
    };
    for (const Relation& table : engine_.getRelations()) {
      add(table.getTableName());
      for (const Attribute& column : table.columns()) {
        add(column.getName());
        add(column.getType());
        text += column.isKey() ? "key " : "- ";
        text += std::to_string(column.getLength()) + " ";
        for (const std::string& cell : column.getValues()) {
          add(cell);
        }
        text += "|";
      }
      text += "\n";
    }
    return text;
  }

 private:
  Path path_;
  DBEngine engine_;
  LineParser parser_;
};

// Shows a line with its control bytes and non-ASCII bytes escaped.
std::string printable(const std::string& line) {
  std::string shown;
  for (const char c : line.substr(0, 200)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      static const char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    }
  }
  return line.size() > 200 ? shown + "... (" + std::to_string(line.size()) + " bytes)" : shown;
}

// What the lines did, by the library's path: how many ended the run, and
// how many rows the tables hold afterwards.
struct Effect {
  int ended = 0;
  int rows = 0;
};

// Runs the lines through the three paths side by side and checks that they
// agree on every line and, afterwards, on the log and the catalogue.
Effect expectSamePaths(const Lines& lines) {
  Effect effect;
  Session library(Path::kLibrary);
  Session lineParser(Path::kLineParser);
  Session parseEach(Path::kParse);
  Session* const fast[] = {&lineParser, &parseEach};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::optional<int> expectedStatus;
    const std::string expected = library.run(lines[i], expectedStatus);
    effect.ended += expectedStatus.has_value() ? 1 : 0;
    for (Session* session : fast) {
      std::optional<int> status;
      const std::string output = session->run(lines[i], status);
      EXPECT_EQ(output, expected) << session->name() << ", line " << i << ": "
                                  << printable(lines[i]);
      EXPECT_EQ(status, expectedStatus)
          << session->name() << ", line " << i << ": " << printable(lines[i]);
      if (output != expected || status != expectedStatus) {
        return effect;
      }
    }
  }
  const std::string log = library.log();
  const std::string catalogue = library.catalogue();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<std::ptrdiff_t>(lines.size()));
  for (Session* session : fast) {
    EXPECT_EQ(session->log(), log) << session->name();
    EXPECT_EQ(session->catalogue(), catalogue) << session->name();
  }
  effect.rows = library.rows();
  return effect;
}

// Makes lines from the statement words, values, names and bytes that the
// language meets, joined by every kind of whitespace; about half of them are
// well-formed INSERT, CREATE and other statements, so that tables fill.
class LineMaker {
 public:
  explicit LineMaker(unsigned seed) : random_(seed) {}

  std::string next() {
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
        return insertInto();
      case 3:
        return join({"CREATE", "TABLE", any(kNames), "(", "a", any(kTypes), ",", "b", any(kTypes),
                     ")", ";"});
      case 4:
        return join({any(kWords), any(kNames), ";"});
      default:
        return noise();
    }
  }

 private:
  inline static const Lines kWords = {
      "INSERT",  "CREATE", "DELETE",   "UPDATE", "SHOW", "EXIT",  "OPEN",  "SAVE", "CLOSE", "INTO",
      "VALUES",  "FROM",   "(",        ")",      ",",    ";",     "TABLE", "SET",  "=",     "WHERE",
      "PRIMARY", "KEY",    "RELATION", "insert", "Show", "Food;", "(\"a",  "b\")"};
  inline static const Lines kNames = {"Food", "MoarFood", "t", "u", "Nope", "Long_table_name_x"};
  inline static const Lines kTypes = {"INTEGER", "VARCHAR(20)", "CHAR(8)", "VARCHAR(+3)"};
  inline static const Lines kValues = {"\"x\"",
                                       "\"a\",",
                                       "\"\"",
                                       "\"",
                                       "5",
                                       "5,",
                                       "abc",
                                       "\"a\"b\"",
                                       "\"two",
                                       "-",
                                       "\"\xff\xfe\"",
                                       "\"\xc3\x28\"",
                                       "\xe2\x82",
                                       "\"a long value of words\""};
  inline static const Lines kSpaces = {" ", " ", " ", "  ", "\t", "\v", "\f", "\r", " \t\r "};

  size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }
  const std::string& any(const Lines& from) { return from[pick(from.size())]; }

  std::string join(const Lines& tokens) {
    std::string line = pick(4) == 0 ? any(kSpaces) : "";
    for (size_t i = 0; i < tokens.size(); ++i) {
      line += tokens[i];
      if (i + 1 < tokens.size()) {
        line += any(kSpaces);
      }
    }
    if (pick(4) == 0) {
      line += any(kSpaces);
    }
    return line;
  }

  std::string insertInto() {
    Lines tokens = {"INSERT", "INTO", pick(4) == 0 ? any(kNames) : "t", "VALUES", "FROM", "("};
    const size_t count = pick(4);
    for (size_t i = 0; i < count; ++i) {
      tokens.push_back(pick(3) == 0 ? any(kValues)
                                    : (i % 2 == 0 ? std::to_string(pick(99))
                                                  : "\"v" + std::to_string(i) + "\""));
      if (pick(2) == 0) {
        tokens.push_back(",");
      }
    }
    tokens.push_back(")");
    tokens.push_back(";");
    return join(tokens);
  }

  std::string noise() {
    Lines tokens;
    const size_t count = pick(12);
    for (size_t i = 0; i < count; ++i) {
      switch (pick(4)) {
        case 0:
          tokens.push_back(any(kValues));
          break;
        case 1:
          tokens.push_back(std::string(1 + pick(3), '\0') + "x");
          break;
        default:
          tokens.push_back(any(kWords));
      }
    }
    if (pick(5) != 0) {
      tokens.push_back(";");
    }
    return join(tokens);
  }

  std::mt19937 random_;
};

class LineParserTest : public testing::Test {
 protected:
  // SAVE writes into the working directory: a scratch one for each test.
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::string scratch = (std::filesystem::temp_directory_path() / "lineparser-XXXXXX").string();
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    scratch_ = scratch;
    std::filesystem::current_path(scratch_);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(scratch_);
  }

 private:
  std::filesystem::path saved_;
  std::filesystem::path scratch_;
};

TEST_F(LineParserTest, AgreesWithTheLibraryOnMadeUpLines) {
  LineMaker maker(20261222);
  Lines lines = {"CREATE TABLE t ( n INTEGER , s VARCHAR(20) ) ;", "CREATE TABLE u ( ) ;",
                 "CREATE TABLE t ( a VARCHAR(20) , b INTEGER ) ;"};
  for (int i = 0; i < 4000; ++i) {
    lines.push_back(maker.next());
  }
  lines.push_back("SHOW t ;");
  lines.push_back("SHOW Food ;");
  const Effect effect = expectSamePaths(lines);
  // The lines reach the fatal stops and fill the tables.
  EXPECT_GT(effect.ended, 100);
  EXPECT_GT(effect.rows, 300);
}

TEST_F(LineParserTest, AgreesWithTheLibraryOnWhitespaceAndOddBytes) {
  using namespace std::string_literals;
  const Lines lines = {
      "",
      " ",
      " \t\v\f\r ",
      "\r",
      ";",
      "\t;\r",
      "SHOW\tFood\v;\f",
      "SHOW Food\r",
      "\v\fSHOW  \t Food \r ; \t",
      "SHOW Food;",
      "show Food ;",
      "SHOW\0 Food ;"s,
      "\0"s,
      "INSERT INTO Food VALUES FROM ( \"\0\" \"a\0b\" \"\0 ) ;"s,
      "INSERT INTO Food VALUES FROM ( \"\xff\" , \"\xc3\x28\" , \"\xe2\x82\xac\" ) ;",
      "\xff\xfe\xfd ;",
      "INSERT\x85INTO Food ;",
      "INSERT\xa0INTO Food ;",
      "INSERT INTO Food VALUES FROM ( \"a\" \"b\" ) ;",
      "INSERT INTO Food VALUES FROM RELATION r ;",
      "INSERT INTO Food VALUES ( \"a\" ) ;",
      "INSERT INTO Food VALUES",
      "INSERT INTO",
      "INSERT ;",
      "INSERT CREATE TABLE x ( a INTEGER ) ;",
      "INSERT INTO x ( ) ;",
      "INSERT INTO Food VALUES FROM ( \"a\" , \"b\" , \"c\" ) ; SHOW Food ;",
      "OPEN SAVE log ;",
      "SAVE OPEN x ;",
      "CLOSE a b ;",
      "DELETE FROM t WHERE x ;",
      "UPDATE t SET ( a = 1 , b 2 ) WHERE x ;",
      "SHOW Food x y ;",
      "INSERT INTO Food VALUES FROM ( \"a\" \"b\" \"c\" \"d\" ) ;",
      "INSERT INTO Food VALUES FROM ( \"a\" 5 \"c\" ) ;",
      "INSERT INTO Nope VALUES FROM ( ) ;",
      "SHOW ;",
      "EXIT",
      "EXIT now ;",
  };
  expectSamePaths(lines);
}

TEST_F(LineParserTest, AgreesWithTheLibraryOnLongLines) {
  // Around the length where the echo no longer goes out in one piece, and
  // far beyond it: many tokens, and one token longer than the output buffer.
  Lines lines = {"CREATE TABLE w ( a VARCHAR(20) , b INTEGER ) ;"};
  for (size_t length = 230; length <= 270; ++length) {
    const std::string prefix = "INSERT INTO w VALUES FROM ( \"";
    const std::string suffix = "\" , 7 ) ;";
    std::string insert = prefix;
    insert.append(length - prefix.size() - suffix.size(), 'v').append(suffix);
    lines.push_back(insert);
    lines.push_back(std::string(length, 'x') + " ;");
    std::string tokens;
    while (tokens.size() + 2 < length) {
      tokens += "a ";
    }
    lines.push_back(tokens + ";");
  }
  lines.push_back("INSERT INTO w VALUES FROM ( \"" + std::string(200000, 'q') + "\" 1 ) ;");
  std::string many = "INSERT INTO w VALUES FROM (";
  for (int i = 0; i < 20000; ++i) {
    many += " \"t\" , 5";
  }
  lines.push_back(many + " ) ;");
  lines.push_back(std::string(100000, ' ') + "SHOW w " + std::string(100000, '\t') + ";");
  lines.push_back("SHOW w ;");
  expectSamePaths(lines);
}

TEST_F(LineParserTest, AgreesWithTheLibraryOnTheGoldenInputs) {
  int files = 0;
  for (const auto& group : std::filesystem::directory_iterator(GOLDEN_DIR)) {
    if (!group.is_directory()) {
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(group.path())) {
      if (entry.path().extension() != ".in") {
        continue;
      }
      SCOPED_TRACE(entry.path().string());
      std::ifstream file(entry.path(), std::ios::binary);
      std::string line;
      Lines lines;
      while (std::getline(file, line)) {
        lines.push_back(line);
      }
      expectSamePaths(lines);
      ++files;
    }
  }
  EXPECT_GT(files, 20);
}

TEST_F(LineParserTest, DetectsAPathThatDiffers) {
  // The comparison itself: a catalogue and an output that differ by one
  // byte are told apart.
  Session first(Path::kLineParser);
  Session second(Path::kLibrary);
  std::optional<int> status;
  const std::string a = first.run("INSERT INTO Food VALUES FROM ( \"a\" \"b\" \"c\" ) ;", status);
  const std::string b = second.run("INSERT INTO Food VALUES FROM ( \"a\" \"b\" \"d\" ) ;", status);
  EXPECT_NE(a, b);
  EXPECT_NE(first.catalogue(), second.catalogue());
  EXPECT_NE(first.log(), second.log());
}

}  // namespace
