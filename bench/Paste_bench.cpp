// A bracketed paste of N INSERT lines at a terminal, the shell beside
// sqlite3's shell given N INSERT lines of its own language of the same
// length: a pseudo-terminal feeds the paste while its reader drains what the
// program writes, and the time runs from the paste's first byte to the
// answer of a line typed after it. The read system calls the program made
// meanwhile (/proc/PID/io) are counted per pasted byte. Each run is one
// iteration of a fresh program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Lines of the same length in both languages.
constexpr size_t kLineLength = 60;

// The line with blanks after it up to kLineLength, its line end included.
std::string padded(std::string line) {
  if (line.size() < kLineLength - 1) {
    line.resize(kLineLength - 1, ' ');
  }
  return line + "\n";
}

// What each program is given and answers.
struct Program {
  std::vector<const char*> argv;
  // Typed once the program is ready, before the paste.
  std::string setUp;
  // The line of the i-th INSERT, without its line end.
  std::string (*insert)(int i);
  // Typed after the paste; its answer, which its echo does not hold, ends
  // the time.
  std::string probe;
  std::string answer;
};

std::string shellInsert(int i) {
  return "INSERT INTO Food VALUES FROM ( \"a" + std::to_string(i) + "\" , \"b\" , \"c\" ) ;";
}

std::string sqliteInsert(int i) {
  return "INSERT INTO Food VALUES ('a" + std::to_string(i) + "', 'b', 'c');";
}

// PASTE_BENCH_SHELL names another build of the shell to measure (an older
// one, for a figure before a change); the default is this build's.
const char* shellPath() {
  const char* other = std::getenv("PASTE_BENCH_SHELL");
  return other != nullptr && *other != '\0' ? other : DBSHELL_PATH;
}

Program shellProgram() {
  return {{shellPath(), nullptr},
          "",
          &shellInsert,
          "SHOW NoSuchTable ;\n",
          "No Relation with this name."};
}

Program sqliteProgram() {
  return {{SQLITE3_PATH, ":memory:", nullptr},
          "CREATE TABLE Food (a, b, c);\n",
          &sqliteInsert,
          "SELECT 'pasted' || '-all';\n",
          "pasted-all"};
}

// The read system calls process `pid` has made.
int64_t readCalls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") {
      return value;
    }
  }
  return -1;
}

// Writes `input` to the terminal's master side while draining what comes
// back, until `until` has come after the input was all written, or the
// program ended; neither side blocks (a write that waits for room while the
// program waits for its output to be read would wait for good). Returns
// whether it came.
bool feed(int master, std::string_view input, std::string_view until) {
  std::string seen;
  size_t written = 0;
  while (true) {
    pollfd fds{master, static_cast<short>(POLLIN | (written < input.size() ? POLLOUT : 0)), 0};
    if (poll(&fds, 1, 30000) <= 0) {
      return false;
    }
    if ((fds.revents & POLLIN) != 0) {
      char bytes[65536];
      const ssize_t got = read(master, bytes, sizeof bytes);
      if (got < 0 && errno == EAGAIN) {
        continue;
      }
      if (got <= 0) {
        return false;
      }
      if (written == input.size()) {
        seen.append(bytes, static_cast<size_t>(got));
        if (seen.find(until) != std::string::npos) {
          return true;
        }
        // Only the end can hold the start of what is waited for.
        if (seen.size() > until.size()) {
          seen.erase(0, seen.size() - until.size());
        }
      }
    } else if ((fds.revents & POLLOUT) != 0) {
      const ssize_t put =
          write(master, input.data() + written, std::min<size_t>(input.size() - written, 4096));
      if (put < 0 && errno != EAGAIN) {
        return false;
      }
      written += put > 0 ? static_cast<size_t>(put) : 0;
    } else {
      return false;
    }
  }
}

void pasteInto(benchmark::State& state, const Program& program) {
  if (*program.argv[0] == '\0') {
    state.SkipWithError("the program was not found");
    return;
  }
  const int lines = static_cast<int>(state.range(0));
  std::string paste = "\x1b[200~";
  for (int i = 0; i < lines; ++i) {
    paste += padded(program.insert(i));
  }
  paste += "\x1b[201~";
  const size_t pastedBytes = paste.size();
  double readsPerByte = 0;
  for (auto _ : state) {
    int master = -1;
    winsize size{40, 100, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    if (pid > 0) {
      fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      // A scratch folder: the shell writes no file, sqlite3 none either.
      if (chdir("/tmp") != 0) {
        _exit(126);
      }
      execv(program.argv[0], const_cast<char* const*>(program.argv.data()));
      _exit(127);
    }
    // Ready: the set-up line's effect is not waited for but its probe is.
    const bool ready = feed(master, program.setUp + program.probe, program.answer);
    const int64_t readsBefore = readCalls(pid);
    const auto start = std::chrono::steady_clock::now();
    const bool ran = ready && feed(master, paste + program.probe, program.answer);
    const auto end = std::chrono::steady_clock::now();
    const int64_t readsAfter = readCalls(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    if (!ran) {
      state.SkipWithError("the program did not answer after the paste");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    readsPerByte = static_cast<double>(readsAfter - readsBefore) / static_cast<double>(pastedBytes);
  }
  state.counters["reads_per_byte"] = readsPerByte;
  state.counters["pasted_bytes"] = static_cast<double>(pastedBytes);
}

void BM_PasteShell(benchmark::State& state) { pasteInto(state, shellProgram()); }
void BM_PasteSqlite(benchmark::State& state) { pasteInto(state, sqliteProgram()); }

BENCHMARK(BM_PasteShell)
    ->Arg(100)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteSqlite)
    ->Arg(100)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
