// Bad input, end to end: the built shell is run on hostile or broken input in
// a fresh working directory. Every case checks that the shell neither crashes
// (no signal, no sanitizer report on standard error) nor hangs (a time limit),
// its exit status, the message it stands for, and that the database is as it
// was (probe statements after the bad line print what they print without it).
// Large inputs are generated here, not stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrompt = "Enter DBMS Commands: ";
constexpr int kTimeLimitSeconds = 60;

// The whole file in one read: outputs run to tens of MiB.
std::string readAll(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) {
    return "";
  }
  std::string bytes(size, '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(size));
  return bytes;
}

// One run of the shell in a working directory of its own, removed afterwards.
class ShellRun {
 public:
  // `prepare` may create files in the working directory before the run.
  explicit ShellRun(const std::string& input,
                    const std::function<void(const fs::path&)>& prepare = {}) {
    std::string pattern = (fs::temp_directory_path() / "dbshell-badinput-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
      return;
    }
    dir_ = pattern;
    // Standard streams go through files, so a large output never blocks the shell.
    const fs::path io = dir_.string() + ".io";
    fs::create_directory(io);
    std::ofstream(io / "stdin", std::ios::binary) << input;
    if (prepare) {
      prepare(dir_);
    }
    run(io);
    out_ = readAll(io / "stdout");
    err_ = readAll(io / "stderr");
    fs::remove_all(io);
  }
  ~ShellRun() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  ShellRun(const ShellRun&) = delete;
  ShellRun& operator=(const ShellRun&) = delete;

  const std::string& out() const { return out_; }
  const fs::path& dir() const { return dir_; }
  int status() const { return status_; }

  // The output of each input line: what stands between the prompt before it
  // and the next prompt (or the end, when the run ended on that line).
  // Element 0 is the start-up listing.
  std::vector<std::string> segments() const {
    std::vector<std::string> parts;
    size_t begin = 0;
    while (true) {
      const size_t prompt = out_.find(kPrompt, begin);
      parts.push_back(out_.substr(begin, prompt == std::string::npos ? prompt : prompt - begin));
      if (prompt == std::string::npos) {
        return parts;
      }
      begin = prompt + std::string(kPrompt).size();
    }
  }

  // Ended by itself, in time, without a signal and with nothing on standard
  // error (where the sanitizers report), with exit status `status`.
  void expectCleanEnd(int status) const {
    EXPECT_FALSE(timedOut_) << "no end within " << kTimeLimitSeconds << " s";
    EXPECT_FALSE(signalled_) << "ended by signal " << signal_;
    EXPECT_EQ(status_, status);
    EXPECT_EQ(err_, "");
  }

 private:
  void run(const fs::path& io) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) {
        _exit(126);
      }
      const int in = open((io / "stdin").c_str(), O_RDONLY);
      const int out = open((io / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((io / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(126);
      }
      execl(DBSHELL_PATH, DBSHELL_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        timedOut_ = true;
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(wstatus)) {
      signalled_ = true;
      signal_ = WTERMSIG(wstatus);
    } else {
      status_ = WEXITSTATUS(wstatus);
    }
  }

  fs::path dir_;
  std::string out_;
  std::string err_;
  int status_ = -1;
  bool signalled_ = false;
  int signal_ = 0;
  bool timedOut_ = false;
};

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

std::vector<std::string> splitTokens(const std::string& statement) {
  std::istringstream in(statement);
  return {std::istream_iterator<std::string>(in), {}};
}

bool hasLineStartingWith(const std::string& text, const std::string& prefix) {
  size_t begin = 0;
  while (begin <= text.size()) {
    if (text.compare(begin, prefix.size(), prefix) == 0) {
      return true;
    }
    const size_t newline = text.find('\n', begin);
    if (newline == std::string::npos) {
      return false;
    }
    begin = newline + 1;
  }
  return false;
}

// What a statement cut short ending with ";" comes to.
enum class Outcome {
  kSyntaxError,  // a message beginning "Syntax error!", nothing changed, the shell goes on
  kSilent,       // a complete statement of its own: no message, nothing changed
  kCreated,      // a complete statement that creates the table without its key clause
  kSaved,        // "SAVE ;": the log goes to ";.txt", nothing else changes
  kNoRelation,   // the name read is ";": "No Relation with this name.", status 1
  kWrongType,    // ";" read as a value for a string column: the integer-for-string stop
  kTooMany,      // ";" where ")" must follow the last value: the too-many-values stop
};

struct CutCase {
  std::vector<std::string> setup;   // lines run before the statement
  std::string statement;            // well formed, ending with " ;"
  std::vector<Outcome> cutOutcome;  // for the statement cut after 1, 2, ... tokens, then ";"
  std::vector<std::string> probes;  // statements whose output shows the database
  std::string createdTable;         // for kCreated: the statement the cut amounts to
};

const std::vector<std::string> kSampleProbes = {"SHOW Food ;", "SHOW MoarFood ;"};

// Runs every cut of the statement, with and without a final ";", and checks
// each against a reference run of the set-up and the probes alone.
void checkCuts(const CutCase& c) {
  const std::vector<std::string> tokens = splitTokens(c.statement);
  ASSERT_EQ(tokens.back(), ";");
  const size_t words = tokens.size() - 1;
  ASSERT_EQ(c.cutOutcome.size(), words - 1) << "one outcome per cut inside the statement";

  auto reference = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> lines = c.setup;
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.insert(lines.end(), c.probes.begin(), c.probes.end());
    return std::make_unique<ShellRun>(joinLines(lines));
  };
  const auto unchanged = reference({});
  const auto created = c.createdTable.empty() ? nullptr : reference({c.createdTable});
  const std::vector<std::string> unchangedParts = unchanged->segments();
  const size_t cutLine = c.setup.size() + 1;  // segment index of the cut statement

  for (size_t kept = 1; kept <= words; ++kept) {
    std::string cut;
    for (size_t i = 0; i < kept; ++i) {
      cut += (i > 0 ? " " : "") + tokens[i];
    }
    for (const bool terminated : {false, true}) {
      if (terminated && kept == words) {
        continue;  // that is the whole statement
      }
      const std::string line = terminated ? cut + " ;" : cut;
      SCOPED_TRACE("line: " + line);
      std::vector<std::string> lines = c.setup;
      lines.push_back(line);
      lines.insert(lines.end(), c.probes.begin(), c.probes.end());
      const ShellRun run(joinLines(lines));
      const std::vector<std::string> parts = run.segments();
      ASSERT_GT(parts.size(), cutLine);
      const std::string& said = parts[cutLine];

      const Outcome outcome = terminated ? c.cutOutcome[kept - 1] : Outcome::kSilent;
      if (!terminated) {
        EXPECT_TRUE(hasLineStartingWith(said, "ERROR! missing semicolon ")) << said;
      }
      if (outcome == Outcome::kNoRelation || outcome == Outcome::kWrongType ||
          outcome == Outcome::kTooMany) {
        // The run ends on the cut line: its output is the last.
        run.expectCleanEnd(1);
        EXPECT_EQ(parts.size(), cutLine + 1);
        const char* ending = outcome == Outcome::kNoRelation ? "No Relation with this name.\n"
                             : outcome == Outcome::kWrongType
                                 ? "Incorrect type matching. Tried to insert integer.\n"
                                 : "Too many values trying to be inserted. Only insert ";
        EXPECT_NE(said.find(ending), std::string::npos) << said;
        continue;
      }
      EXPECT_EQ(hasLineStartingWith(said, "Syntax error!"), outcome == Outcome::kSyntaxError)
          << said;
      // The probes print what they print in the reference run, so nothing changed
      // (or, for kCreated, exactly the table of the shorter statement was made).
      const ShellRun& expected = outcome == Outcome::kCreated ? *created : *unchanged;
      const std::vector<std::string> expectedParts =
          outcome == Outcome::kCreated ? expected.segments() : unchangedParts;
      run.expectCleanEnd(expected.status());
      ASSERT_EQ(parts.size(), expectedParts.size() + (outcome == Outcome::kCreated ? 0 : 1));
      const size_t shift = outcome == Outcome::kCreated ? 0 : 1;
      for (size_t p = cutLine + 1; p < parts.size(); ++p) {
        EXPECT_EQ(parts[p], expectedParts[p - shift]) << "probe " << p - cutLine;
      }
      EXPECT_EQ(fs::exists(run.dir() / ";.txt"), outcome == Outcome::kSaved);
    }
  }
}

using O = Outcome;

TEST(BadInputTest, CreateCutAfterEachToken) {
  checkCuts({{},
             "CREATE TABLE t ( a INTEGER , b VARCHAR(10) ) PRIMARY KEY ( a ) ;",
             {O::kSyntaxError, O::kSyntaxError, O::kSyntaxError, O::kSyntaxError, O::kSyntaxError,
              O::kSyntaxError, O::kSyntaxError, O::kSyntaxError, O::kSyntaxError, O::kCreated,
              O::kCreated, O::kCreated, O::kSyntaxError, O::kSyntaxError},
             {"SHOW Food ;", "SHOW MoarFood ;", "SHOW t ;"},
             "CREATE TABLE t ( a INTEGER , b VARCHAR(10) ) ;"});
}

// A string column takes the ";" of a cut value list as a value, and ";" in
// place of ")" is a surplus value: both are the fatal stops, not a cut.
TEST(BadInputTest, InsertCutAfterEachToken) {
  checkCuts({{},
             "INSERT INTO Food VALUES FROM ( \"Eggs\" \"Taco\" \"Steak\" ) ;",
             {O::kSyntaxError, O::kNoRelation, O::kSyntaxError, O::kSyntaxError, O::kSyntaxError,
              O::kWrongType, O::kWrongType, O::kWrongType, O::kTooMany},
             kSampleProbes,
             ""});
}

TEST(BadInputTest, InsertIntoIntegerColumnsCutAfterEachToken) {
  checkCuts({{"CREATE TABLE n ( a INTEGER , b INTEGER ) ;"},
             "INSERT INTO n VALUES FROM ( 1 , 2 ) ;",
             {O::kSyntaxError, O::kNoRelation, O::kSyntaxError, O::kSyntaxError, O::kSyntaxError,
              O::kSyntaxError, O::kSyntaxError, O::kSyntaxError, O::kTooMany},
             {"SHOW n ;", "SHOW Food ;"},
             ""});
}

TEST(BadInputTest, UpdateCutAfterEachToken) {
  checkCuts({{},
             "UPDATE Food SET ( Breakfast = \"x\" , Lunch = \"y\" ) ;",
             {O::kSyntaxError, O::kSyntaxError, O::kSilent, O::kSyntaxError, O::kSyntaxError,
              O::kSyntaxError, O::kSyntaxError, O::kSyntaxError, O::kSyntaxError, O::kSyntaxError,
              O::kSyntaxError},
             kSampleProbes,
             ""});
}

TEST(BadInputTest, DeleteCutAfterEachToken) {
  checkCuts({{}, "DELETE FROM Food ;", {O::kSyntaxError, O::kSilent}, kSampleProbes, ""});
}

TEST(BadInputTest, ShortStatementsCutAfterEachToken) {
  // With no name the name is ";": SHOW looks it up, SAVE writes ";.txt".
  const std::vector<CutCase> cases = {
      {{}, "SHOW Food ;", {O::kNoRelation}, kSampleProbes, ""},
      {{}, "SAVE log ;", {O::kSaved}, kSampleProbes, ""},
      {{}, "OPEN Food ;", {O::kSilent}, kSampleProbes, ""},
      {{}, "CLOSE Food ;", {O::kSilent}, kSampleProbes, ""},
      {{}, "EXIT ;", {}, kSampleProbes, ""},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.statement);
    checkCuts(c);
  }
}

// Bad bytes and sizes. Each case: input, set-up of the working directory,
// exit status, texts the output must hold, and a check of its own.
struct ByteCase {
  std::string name;
  std::string input;
  std::function<void(const fs::path&)> prepare;
  int status;
  std::vector<std::string> outputHolds;
  std::function<void(const ShellRun&)> check;
};

// The listing of the sample table Food: the first 27 lines the shell prints.
const std::string& foodListing() {
  static const std::string listing = [] {
    const ShellRun run("");
    const std::string& out = run.out();
    size_t end = 0;
    for (int line = 0; line < 27; ++line) {
      end = out.find('\n', end) + 1;
    }
    return out.substr(0, end);
  }();
  return listing;
}

std::string repeat(const std::string& text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

void runByteCases(const std::vector<ByteCase>& cases) {
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellRun run(c.input, c.prepare);
    run.expectCleanEnd(c.status);
    for (const std::string& text : c.outputHolds) {
      EXPECT_NE(run.out().find(text), std::string::npos) << "missing: " << text.substr(0, 200);
    }
    if (c.check) {
      c.check(run);
    }
  }
}

constexpr size_t kSixteenMiB = 16u << 20;

TEST(BadInputTest, NulBytesAndInvalidUtf8InsideTokens) {
  using namespace std::string_literals;
  runByteCases({
      {"nul in a table name",
       "SHOW Fo\0od ;\n"s,
       {},
       1,
       {"TokenList: SHOW  Fo\0od  ;  \n"s, "No Relation with this name.\n"},
       {}},
      {"nul in a command word",
       "SH\0OW Food ;\nSHOW MoarFood ;\n"s,
       {},
       0,
       {"TokenList: SH\0OW  Food  ;  \nEnter DBMS Commands: "s, "\nMoarFood\n"},
       {}},
      {"nul in a value",
       "INSERT INTO Food VALUES FROM ( \"a\0b\" \"\0\" \"c\" ) ;\nSHOW Food ;\n"s,
       {},
       0,
       {"Biscuits\na\0b\n"s, "Pizza\n\0\n"s, "Ribs\nc\n"},
       {}},
      {"nul in a SAVE name",
       "SAVE lo\0g ;\n"s,
       {},
       0,
       {"Failure to save: could not write the file lo\0g.txt.\n"s},
       [](const ShellRun& run) { EXPECT_TRUE(fs::is_empty(run.dir())); }},
      {"invalid UTF-8 in values and names",
       "INSERT INTO Food VALUES FROM ( \"\xff\xfe\" \"\xc3\" \"\xe2\x82\" ) ;\n"
       "CREATE TABLE \xc3\x28 ( \x80 VARCHAR(4) ) ;\nSHOW \xc3\x28 ;\nSHOW Food ;\nSAVE u\xff ;\n",
       {},
       0,
       {"Biscuits\n\xff\xfe\n", "Pizza\n\xc3\n", "Ribs\n\xe2\x82\n",
        "\xc3\x28\n-------------\n\x80\nVARCHAR(4)\n"},
       [](const ShellRun& run) {
         EXPECT_EQ(readAll(run.dir() / "u\xff.txt"),
                   "INSERT INTO Food VALUES FROM ( \"\xff\xfe\" \"\xc3\" \"\xe2\x82\" ) ;\n"
                   "CREATE TABLE \xc3\x28 ( \x80 VARCHAR(4) ) ;\nSHOW \xc3\x28 ;\nSHOW Food ;\n"
                   "SAVE u\xff ;\n");
       }},
  });
}

TEST(BadInputTest, LineOfSixteenMiB) {
  const std::string big(kSixteenMiB, 'x');
  const std::string insert = "INSERT INTO Food VALUES FROM ( \"" + big + "\" \"b\" \"c\" ) ;";
  runByteCases({
      {"a 16 MiB value",
       insert + "\nSHOW Food ;\nSAVE big ;\n",
       {},
       0,
       {"Biscuits\n" + big + "\n-------------\n"},
       [&](const ShellRun& run) {
         EXPECT_EQ(fs::file_size(run.dir() / "big.txt"), insert.size() + 24);
       }},
      {"a 16 MiB token without the semicolon",
       std::string(kSixteenMiB, 'y') + "\nSHOW MoarFood ;\n",
       {},
       0,
       {"ERROR! missing semicolon \n", "\nMoarFood\n"},
       {}},
      {"a 16 MiB line of whitespace",
       std::string(kSixteenMiB, ' ') + "\t\nSHOW MoarFood ;\n",
       {},
       0,
       {"Enter DBMS Commands: TokenList: \nEnter DBMS Commands: ", "\nMoarFood\n"},
       {}},
  });
}

TEST(BadInputTest, LineOfOneMillionTokens) {
  constexpr int kMillion = 1000000;
  std::string create = "CREATE TABLE w (";
  std::string insert = "INSERT INTO w VALUES FROM (";
  for (int c = 0; c < kMillion / 2; ++c) {
    create += " c" + std::to_string(c) + " INTEGER";
    insert += " " + std::to_string(c) + " ,";
  }
  create += " ) ;";
  insert += " ) ;";
  runByteCases({
      {"SHOW with a million surplus tokens",
       "SHOW Food " + repeat("x ", kMillion) + ";\n",
       {},
       0,
       {"Command: SHOW\nSyntax error!\n" + foodListing()},
       {}},
      {"a million semicolons",
       repeat("; ", kMillion) + "\nSHOW MoarFood ;\n",
       {},
       0,
       {"\nMoarFood\n"},
       {}},
      {"UPDATE with a quarter of a million assignments",
       "UPDATE Food SET ( " + repeat("Lunch = 1 , ", kMillion / 4) + ") ;\n",
       {},
       0,
       {"arguments: \nTokenList: \n)\n;\n"},
       [](const ShellRun& run) { EXPECT_FALSE(hasLineStartingWith(run.out(), "Syntax error!")); }},
      {"half a million columns, then a row for them",
       create + "\n" + insert + "\nSHOW w ;\n",
       {},
       0,
       {"\nw\n-------------\nc0\nINTEGER\n\n0\n-------------\n",
        "\nc499999\nINTEGER\n\n499999\n-------------\n--------------------------\n"},
       {}},
  });
}

TEST(BadInputTest, LineEnds) {
  const std::string crlf =
      "SHOW Food ;\r\nINSERT INTO Food VALUES FROM ( \"a\" \"b\" \"c\" ) ;\r\nSHOW Food ;\r\nSAVE "
      "crlf ;\r\n";
  runByteCases({
      {"carriage return before each newline",
       crlf,
       {},
       0,
       {"Biscuits\na\n-------------\n", "Pizza\nb\n-------------\n"},
       [&](const ShellRun& run) {
         EXPECT_EQ(run.out().find('\r'), std::string::npos);
         EXPECT_EQ(readAll(run.dir() / "crlf.txt"), crlf);  // the log keeps the lines whole
       }},
      {"carriage returns alone end no line",
       "SHOW Food ;\rSHOW MoarFood ;\r",
       {},
       0,
       {},
       [](const ShellRun& run) {
         const std::vector<std::string> parts = run.segments();
         ASSERT_EQ(parts.size(), 3u);
         EXPECT_TRUE(parts[1].ends_with("Syntax error!\n" + foodListing()));
         EXPECT_EQ(parts[1].find("\nMoarFood\n"), std::string::npos);
       }},
      {"a last line without newline",
       "INSERT INTO Food VALUES FROM ( \"z\" \"z\" \"z\" ) ;\nSHOW Food ;",
       {},
       0,
       {"Ribs\nz\n-------------\n--------------------------\nEnter DBMS Commands: "},
       [](const ShellRun& run) { EXPECT_EQ(run.segments().size(), 4u); }},
      {"EXIT without newline",
       "EXIT ;",
       {},
       0,
       {"Command: EXIT\n"},
       [](const ShellRun& run) { EXPECT_EQ(run.segments().size(), 2u); }},
  });
}

// A type from which no length can be read is refused with a syntax error and
// creates nothing; lengths at the ends of the 32-bit range are read.
TEST(BadInputTest, TypeLengths) {
  struct Row {
    std::string type;
    std::string listed;  // the type line of the listing; empty: refused
  };
  const Row rows[] = {
      {"VARCHAR(99999999999)", ""},
      {"VARCHAR(-)", ""},
      {"VARCHAR(2147483648)", ""},
      {"VARCHAR(-2147483649)", ""},
      {"VARCHAR(+)", ""},
      {"VARCHAR()", ""},
      {"VARCHAR(", ""},
      {"VARCHAR", ""},
      {"VARCHAR(x1)", ""},
      {"integer", ""},
      {"VARCHAR(2147483647)", "VARCHAR(2147483647)"},
      {"VARCHAR(-2147483648)", "VARCHAR(-2147483648)"},
      {"VARCHAR(0099)", "VARCHAR(99)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    const ShellRun run("CREATE TABLE v ( a " + row.type + " ) ;\nSHOW Food ;\nSHOW v ;\n");
    const std::vector<std::string> parts = run.segments();
    ASSERT_GE(parts.size(), 4u);
    EXPECT_EQ(hasLineStartingWith(parts[1], "Syntax error!"), row.listed.empty()) << parts[1];
    EXPECT_NE(parts[2].find(foodListing()), std::string::npos);
    if (row.listed.empty()) {
      run.expectCleanEnd(1);
      EXPECT_NE(parts[3].find("No Relation with this name.\n"), std::string::npos);
    } else {
      run.expectCleanEnd(0);
      EXPECT_NE(parts[3].find("\na\n" + row.listed + "\n\n"), std::string::npos) << parts[3];
    }
  }
}

// SAVE into a missing directory, onto a directory's name and below a regular
// file: the failure message, no file, and the shell goes on.
TEST(BadInputTest, SaveThatCannotWrite) {
  struct Row {
    std::string name;
    std::function<void(const fs::path&)> prepare;
  };
  const Row rows[] = {
      {"nodir/x", {}},
      {"adir", [](const fs::path& dir) { fs::create_directory(dir / "adir.txt"); }},
      {"afile/x", [](const fs::path& dir) { std::ofstream(dir / "afile") << "text\n"; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string input = "SAVE " + row.name + " ;\nSHOW Food ;\nSAVE ok ;\n";
    const ShellRun run(input, row.prepare);
    run.expectCleanEnd(0);
    const std::vector<std::string> parts = run.segments();
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_TRUE(parts[1].ends_with("Command: SAVE\nFailure to save: could not write the file " +
                                   row.name + ".txt.\n"))
        << parts[1];
    EXPECT_TRUE(parts[2].ends_with(foodListing()));
    EXPECT_FALSE(fs::is_regular_file(run.dir() / (row.name + ".txt")));
    EXPECT_EQ(readAll(run.dir() / "ok.txt"), input);
  }
}

}  // namespace
