// Drives the shell through a pseudo-terminal, as a person at a console would.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

constexpr const char* kPrompt = "Enter DBMS Commands: ";
// The editor turns bracketed paste on before it shows the prompt.
constexpr const char* kPasteOn = "\x1b[?2004h";

class Console {
 public:
  Console() {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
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
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      char buffer[4096];
      while (read(master_, buffer, sizeof buffer) > 0) {
      }
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

  const std::string& screen() const { return screen_; }
  void clearScreen() { screen_.clear(); }

 private:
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

}  // namespace
