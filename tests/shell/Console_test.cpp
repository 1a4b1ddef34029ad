// Drives the shell through a pseudo-terminal, as a person at a console would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr const char* kPrompt = "Enter DBMS Commands: ";
// The editor turns bracketed paste on before it shows the prompt.
constexpr const char* kPasteOn = "\x1b[?2004h";

class Console {
 public:
  // Starts the shell in `folder`, or where the test runs.
  explicit Console(const std::string& folder = "") {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (!folder.empty() && chdir(folder.c_str()) != 0) {
        _exit(126);
      }
      // The sequences awaited are xterm's; the caller's TERM (dumb, or none)
      // would turn the editor off.
      if (setenv("TERM", "xterm", 1) != 0) {
        _exit(125);
      }
      execl(DBSHELL_PATH, DBSHELL_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Console() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
      close(master_);
    }
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads until the screen so far ends with `text`; false after 10 s or at end.
  bool waitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!endsWith(text)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return false;
      }
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char buffer[4096];
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) {
        return endsWith(text);
      }
      screen_.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Waits for the shell to end and returns its exit status, or -1.
  int exitStatus() {
    const int status = waitStatus();
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits up to 10 s for the shell to end and returns its wait status, or -1.
  int waitStatus() {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      readAvailable();
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        return status;
      }
      usleep(10000);
    }
    return -1;
  }

  // Types `line` and Enter and waits for the prompt after its output.
  bool run(const std::string& line) {
    clearScreen();
    type(line + "\n");
    return waitFor(std::string(kPasteOn) + kPrompt);
  }

  // Where the shell may block in a write.
  enum class Into { kScreen, kFile };
  // Waits up to `seconds`, reading the screen meanwhile, until the shell
  // blocks in a write `into` the screen or into a file it opened.
  bool waitForBlockedWrite(Into into, int seconds = 10) {
    for (int i = 0; i < seconds * 100; ++i) {
      if (blockedInWrite(into)) {
        return true;
      }
      readAvailable();
      usleep(10000);
    }
    return false;
  }

  // Reads what the shell wrote so far, without waiting.
  void readAvailable() {
    char buffer[4096];
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, 0) == 1) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) {
        return;
      }
      screen_.append(buffer, static_cast<size_t>(got));
    }
  }

  const std::string& screen() const { return screen_; }
  void clearScreen() { screen_.clear(); }

 private:
  // Whether the shell waits in write(2) now, /proc tells.
  bool blockedInWrite(Into into) const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
    long number = -1;
    std::string fd;
    if (!(file >> number >> fd)) {
      return false;
    }
    if (number != SYS_write) {
      return false;
    }
    const unsigned long descriptor = std::stoul(fd, nullptr, 16);
    return into == Into::kFile ? descriptor > 2 : descriptor == 1;
  }

  bool endsWith(const std::string& text) const {
    return screen_.size() >= text.size() &&
           screen_.compare(screen_.size() - text.size(), text.size(), text) == 0;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string screen_;
};

TEST(ConsoleTest, PromptsAnswersShowAndExits) {
  Console console;
  ASSERT_TRUE(console.started());
  // The prompt is on the screen before anything is typed.
  ASSERT_TRUE(console.waitFor(kPrompt)) << console.screen();
  EXPECT_NE(console.screen().find("MoarFood"), std::string::npos);
  console.clearScreen();

  console.type("SHOW Food ;\n");
  ASSERT_TRUE(console.waitFor(std::string("--------------------------\r\n") + kPasteOn + kPrompt))
      << console.screen();
  EXPECT_NE(console.screen().find("Command: SHOW\r\n--------------------------\r\nFood\r\n"),
            std::string::npos)
      << console.screen();
  EXPECT_NE(console.screen().find("Turkey Sandwich\r\n"), std::string::npos);

  console.type("EXIT ;\n");
  ASSERT_TRUE(console.waitFor("Command: EXIT\r\n")) << console.screen();
  EXPECT_EQ(console.exitStatus(), 0);
}

// A fresh folder, removed with what it holds.
class Folder {
 public:
  Folder() {
    std::string pattern = testing::TempDir() + "ConsoleTest.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~Folder() {
    if (!path_.empty()) {
      std::filesystem::remove_all(path_);
    }
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& path() const { return path_; }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string path_;
};

// A FIFO whose reader reads nothing, filled up already: a write to it
// blocks before it has written a byte, so only a signal without SA_RESTART
// ends it (a restarted write would wait for good).
class StuckFifo {
 public:
  explicit StuckFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0644) != 0) {
      return;
    }
    reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0 || writer < 0) {
      return;
    }
    const std::string chunk(4096, 'f');
    while (write(writer, chunk.data(), chunk.size()) > 0) {
    }
    full_ = errno == EAGAIN;
    close(writer);
  }
  ~StuckFifo() {
    if (reader_ >= 0) {
      close(reader_);
    }
  }
  StuckFifo(const StuckFifo&) = delete;
  StuckFifo& operator=(const StuckFifo&) = delete;

  bool full() const { return full_; }

 private:
  int reader_ = -1;
  bool full_ = false;
};

constexpr const char* kStuckSaveFailure = "Failure to save: could not write the file stuck.txt.";

// The shell at its prompt in a folder of its own, which holds a stuck FIFO
// stuck.txt; a SAVE to it blocks.
class StuckSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    fifo_ = std::make_unique<StuckFifo>(folder_.path() + "/stuck.txt");
    ASSERT_TRUE(fifo_->full());
    console_ = std::make_unique<Console>(folder_.path());
    ASSERT_TRUE(console_->started());
    ASSERT_TRUE(console_->waitFor(std::string(kPasteOn) + kPrompt)) << console_->screen();
    console_->clearScreen();
    console_->type("SAVE stuck ;\n");
    ASSERT_TRUE(console_->waitForBlockedWrite(Console::Into::kFile)) << console_->screen();
  }

  Folder folder_;
  std::unique_ptr<StuckFifo> fifo_;
  std::unique_ptr<Console> console_;
};

TEST_F(StuckSaveTest, CtrlCGivesUpTheSaveAndTheSessionGoesOn) {
  Console& console = *console_;
  console.type("\x03");
  ASSERT_TRUE(console.waitFor(std::string(kPasteOn) + kPrompt)) << console.screen();
  EXPECT_NE(console.screen().find(std::string(kStuckSaveFailure) + "\r\n"), std::string::npos)
      << console.screen();

  // The session goes on, its tables intact.
  ASSERT_TRUE(console.run("SHOW Food ;")) << console.screen();
  EXPECT_NE(console.screen().find("Turkey Sandwich\r\n"), std::string::npos) << console.screen();
  console.type("EXIT ;\n");
  EXPECT_EQ(console.exitStatus(), 0);
}

TEST_F(StuckSaveTest, SigtermEndsTheRunAndLeavesNoFile) {
  Console& console = *console_;
  ASSERT_EQ(kill(console.pid(), SIGTERM), 0);
  const int status = console.waitStatus();
  ASSERT_NE(status, -1) << "still running after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  EXPECT_EQ(folder_.entries(), std::set<std::string>{"stuck.txt"});
}

TEST(ConsoleTest, CtrlCBetweenStatementsKeepsTheSession) {
  Console console;
  ASSERT_TRUE(console.started());
  ASSERT_TRUE(console.waitFor(std::string(kPasteOn) + kPrompt)) << console.screen();

  // At the prompt: the line typed so far goes, a fresh prompt comes.
  console.clearScreen();
  console.type("SHOW Fo");
  ASSERT_TRUE(console.waitFor("SHOW Fo")) << console.screen();
  ASSERT_EQ(kill(console.pid(), SIGINT), 0);
  ASSERT_TRUE(console.waitFor(std::string("^C\r\n") + kPrompt)) << console.screen();

  // SIGINT at every moment around short statements: after the line is
  // read, while it runs, and before the next prompt.
  for (int delay = 0; delay < 40; ++delay) {
    console.clearScreen();
    console.type("SHOW Food ;\n");
    std::this_thread::sleep_for(std::chrono::microseconds(delay * 50));
    ASSERT_EQ(kill(console.pid(), SIGINT), 0) << "the shell is gone at delay " << delay;
    ASSERT_TRUE(console.waitFor(kPrompt)) << "delay " << delay << ": " << console.screen();
  }
  ASSERT_TRUE(console.run("SHOW MoarFood ;")) << console.screen();
  console.type("EXIT ;\n");
  EXPECT_EQ(console.exitStatus(), 0);
}

TEST(ConsoleTest, CtrlCStopsAListingHeldByCtrlSTypedWithTheEnter) {
  Console console;
  ASSERT_TRUE(console.started());
  ASSERT_TRUE(console.waitFor(std::string(kPasteOn) + kPrompt)) << console.screen();
  // A SHOW of some 200 KB, its last cell "last".
  ASSERT_TRUE(console.run("CREATE TABLE Big ( c VARCHAR(1000) ) ;")) << console.screen();
  const std::string cell(1000, 'x');
  for (int row = 0; row < 100; ++row) {
    ASSERT_TRUE(console.run("INSERT INTO Big VALUES FROM ( \"" + cell + "\" ) ;"));
  }
  ASSERT_TRUE(console.run("INSERT INTO Big VALUES FROM ( \"last\" ) ;"));

  // Enter and Ctrl-S in one burst: the output is held from the editor's own
  // echo of the Enter on, and Ctrl-C comes while the editor may still write.
  console.clearScreen();
  console.type("SHOW Big ;");
  ASSERT_TRUE(console.waitFor("SHOW Big ;")) << console.screen();
  console.type("\n\x13");
  ASSERT_TRUE(console.waitForBlockedWrite(Console::Into::kScreen)) << console.screen();
  console.type("\x03");
  ASSERT_TRUE(console.waitFor(kPrompt)) << console.screen();
  EXPECT_EQ(console.screen().find("\r\nlast\r\n"), std::string::npos)
      << "the listing went on to its end";
  ASSERT_TRUE(console.run("SHOW Food ;")) << console.screen();
  console.type("EXIT ;\n");
  EXPECT_EQ(console.exitStatus(), 0);
}

}  // namespace
