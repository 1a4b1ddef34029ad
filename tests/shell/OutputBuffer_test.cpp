#include "shell/OutputBuffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <iostream>
#include <string>
#include <thread>

namespace {

// A pipe whose read end a thread of its own drains into a string, slowly
// when asked to, so that the writer meets a full pipe.
class DrainedPipe {
 public:
  explicit DrainedPipe(bool slow = false) {
    if (pipe(fds_) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    reader_ = std::thread([this, slow] {
      // Signals meant for the writer are not taken here.
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, SIGALRM);
      pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
      char chunk[1000];
      while (true) {
        const ssize_t got = read(fds_[0], chunk, slow ? 700 : sizeof chunk);
        if (got > 0) {
          received_.append(chunk, static_cast<size_t>(got));
          if (slow) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
        } else if (got == 0 || errno != EINTR) {
          return;
        }
      }
    });
  }
  ~DrainedPipe() {
    closeWriteEnd();
    if (reader_.joinable()) {
      reader_.join();
    }
    close(fds_[0]);
  }
  DrainedPipe(const DrainedPipe&) = delete;
  DrainedPipe& operator=(const DrainedPipe&) = delete;

  int writeEnd() const { return fds_[1]; }
  void closeWriteEnd() {
    if (fds_[1] >= 0) {
      close(fds_[1]);
      fds_[1] = -1;
    }
  }
  // Everything that came through, once the write end is closed.
  std::string received() {
    closeWriteEnd();
    if (reader_.joinable()) {
      reader_.join();
    }
    return received_;
  }

 private:
  int fds_[2] = {-1, -1};
  std::thread reader_;
  std::string received_;
};

// A text of `size` bytes that shows where a byte went missing or moved.
std::string pattern(size_t size) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  }
  return text;
}

// Whether a byte waits on the read end of a pipe.
bool readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) == 1;
}

TEST(OutputBufferTest, HoldsWhatFitsUntilSync) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    OutputBuffer buffer(fds[1]);
    std::ostream out(&buffer);
    out << "Enter DBMS Commands: ";
    buffer.sputn("TokenList: ", 11);
    buffer.sputc('\n');
    EXPECT_FALSE(readable(fds[0]));
    EXPECT_EQ(buffer.pubsync(), 0);
    ASSERT_TRUE(readable(fds[0]));
    char got[64] = {};
    EXPECT_EQ(read(fds[0], got, sizeof got), 33);
    EXPECT_EQ(std::string(got), "Enter DBMS Commands: TokenList: \n");
    // What the destructor finds it writes.
    buffer.sputn("tail", 4);
    EXPECT_FALSE(readable(fds[0]));
  }
  char tail[8] = {};
  EXPECT_EQ(read(fds[0], tail, sizeof tail), 4);
  EXPECT_EQ(std::string(tail), "tail");
  close(fds[0]);
  close(fds[1]);
}

TEST(OutputBufferTest, KeepsEveryByteInOrderAcrossTheCapacity) {
  // Pieces of every size around the capacity, mixed with single bytes and
  // stream output, all arrive in the order written.
  const std::string text = pattern(4 * OutputBuffer::kCapacity + 123);
  const size_t sizes[] = {1,
                          7,
                          OutputBuffer::kCapacity - 1,
                          OutputBuffer::kCapacity,
                          OutputBuffer::kCapacity + 1,
                          3,
                          2 * OutputBuffer::kCapacity};
  DrainedPipe pipe;
  std::string expected;
  {
    OutputBuffer buffer(pipe.writeEnd());
    std::ostream out(&buffer);
    size_t at = 0;
    for (const size_t size : sizes) {
      const std::string piece = text.substr(at % text.size(), size);
      at += size;
      ASSERT_EQ(buffer.sputn(piece.data(), static_cast<std::streamsize>(piece.size())),
                static_cast<std::streamsize>(piece.size()));
      buffer.sputc('|');
      out << at << '\n';
      expected += piece + "|" + std::to_string(at) + "\n";
    }
  }
  EXPECT_EQ(pipe.received(), expected);
}

TEST(OutputBufferTest, FinishesShortWritesOnAPipeThatIsOftenFull) {
  // A non-blocking pipe of one page, read slowly: write takes part of a
  // piece or refuses it for now, and the buffer waits and goes on.
  DrainedPipe pipe(/*slow=*/true);
  ASSERT_GE(fcntl(pipe.writeEnd(), F_SETPIPE_SZ, 4096), 4096);
  ASSERT_EQ(fcntl(pipe.writeEnd(), F_SETFL, fcntl(pipe.writeEnd(), F_GETFL) | O_NONBLOCK), 0);
  const std::string text = pattern(3 * OutputBuffer::kCapacity + 5);
  {
    OutputBuffer buffer(pipe.writeEnd());
    for (size_t at = 0; at < text.size(); at += 1000) {
      const std::string piece = text.substr(at, 1000);
      buffer.sputn(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    EXPECT_EQ(buffer.pubsync(), 0);
  }
  EXPECT_EQ(pipe.received(), text);
}

// The signals the timer of the test below delivered.
std::atomic<int>& alarms() {
  static std::atomic<int> count{0};
  return count;
}

TEST(OutputBufferTest, GoesOnWhenASignalInterruptsAWrite) {
  // A timer signal without SA_RESTART, many times during writes that block
  // on a pipe read slowly: interrupted writes are taken up again.
  struct sigaction action = {};
  action.sa_handler = [](int) { alarms().fetch_add(1); };
  sigemptyset(&action.sa_mask);
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  const itimerval every{{0, 200}, {0, 200}};
  const itimerval stop{{0, 0}, {0, 0}};
  alarms() = 0;
  const std::string text = pattern(16 * OutputBuffer::kCapacity);
  std::string received;
  {
    DrainedPipe pipe(/*slow=*/true);
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
    {
      OutputBuffer buffer(pipe.writeEnd());
      for (size_t at = 0; at < text.size(); at += 4096) {
        buffer.sputn(text.data() + at, 4096);
      }
      EXPECT_EQ(buffer.pubsync(), 0);
    }
    setitimer(ITIMER_REAL, &stop, nullptr);
    received = pipe.received();
  }
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GT(alarms().load(), 0);
  EXPECT_EQ(received, text);
}

TEST(OutputBufferTest, ReportsADescriptorThatTakesNothing) {
  // No reader: write fails (EPIPE, the signal ignored), sync says so and
  // the bytes are dropped rather than retried for ever.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
  {
    OutputBuffer buffer(fds[1]);
    buffer.sputn("lost", 4);
    EXPECT_EQ(buffer.pubsync(), -1);
    // Emptied: the next sync has nothing to write.
    EXPECT_EQ(buffer.pubsync(), 0);
    const std::string big = pattern(OutputBuffer::kCapacity + 1);
    EXPECT_EQ(buffer.sputn(big.data(), static_cast<std::streamsize>(big.size())), 0);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  close(fds[1]);
}

TEST(OutputBufferTest, StdoutBufferCarriesStdCoutAndRestoresIt) {
  // Standard output is pointed at a pipe while a StdoutBuffer lives: what
  // std::cout and direct writes into its stream buffer send arrives in order,
  // and the stream buffer from before is back afterwards.
  DrainedPipe pipe;
  std::cout.flush();
  const int savedStdout = dup(STDOUT_FILENO);
  ASSERT_GE(savedStdout, 0);
  ASSERT_GE(dup2(pipe.writeEnd(), STDOUT_FILENO), 0);
  std::streambuf* const before = std::cout.rdbuf();
  {
    StdoutBuffer output;
    EXPECT_NE(std::cout.rdbuf(), before);
    std::cout << "one " << 2;
    std::cout.rdbuf()->sputn(" three", 6);
    std::cout << " four\n";
  }
  EXPECT_EQ(std::cout.rdbuf(), before);
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);
  EXPECT_EQ(pipe.received(), "one 2 three four\n");
}

}  // namespace
