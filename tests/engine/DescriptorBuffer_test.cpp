#include "engine/DescriptorBuffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/SystemCalls.h"

using dbshell::internal::DescriptorBuffer;
using dbshell::internal::realSystemCalls;
using dbshell::internal::systemCalls;

namespace {

// What the scripted write does on each call, in turn; past the script's end
// it takes everything.
struct Step {
  ssize_t take;  // bytes taken; -1: fails with `error`
  int error;
};

// The state the scripted calls share: a plain function pointer reaches no
// object.
struct Script {
  std::vector<Step> steps;
  size_t next = 0;
  std::string written;
  int writes = 0;
  int polls = 0;
  int pollError = 0;
  bool giveUp = false;
};
Script& script() {
  static Script state;
  return state;
}

ssize_t scriptedWrite(int /*fd*/, const void* bytes, size_t count) {
  Script& s = script();
  ++s.writes;
  const Step step = s.next < s.steps.size() ? s.steps[s.next++] : Step{-2, 0};
  if (step.take == -1) {
    errno = step.error;
    return -1;
  }
  const size_t taken = step.take == -2 ? count : std::min(count, static_cast<size_t>(step.take));
  s.written.append(static_cast<const char*>(bytes), taken);
  return static_cast<ssize_t>(taken);
}

int scriptedPoll(pollfd* /*fds*/, nfds_t /*count*/, int /*timeout*/) {
  Script& s = script();
  ++s.polls;
  if (s.pollError != 0) {
    errno = s.pollError;
    return -1;
  }
  return 1;
}

bool givingUp() { return script().giveUp; }

// Puts the scripted calls in for a test and the real ones back after.
class DescriptorBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    script() = Script{};
    systemCalls().write = &scriptedWrite;
    systemCalls().poll = &scriptedPoll;
  }
  void TearDown() override { systemCalls() = realSystemCalls(); }
};

std::string pattern(size_t size) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  }
  return text;
}

TEST_F(DescriptorBufferTest, FinishesShortAndInterruptedWritesInOrder) {
  // Short writes, interrupted ones and a descriptor that is full for now,
  // each in turn, on a text longer than the buffer.
  script().steps = {{3, 0}, {-1, EINTR},       {1, 0}, {-1, EAGAIN}, {1000, 0}, {-1, EINTR},
                    {7, 0}, {-1, EWOULDBLOCK}, {5, 0}};
  const std::string text = pattern(DescriptorBuffer::kCapacity + 4321);
  DescriptorBuffer buffer(7);
  buffer.sputn(text.data(), 10);
  buffer.sputn(text.data() + 10, static_cast<std::streamsize>(text.size() - 10));
  EXPECT_EQ(buffer.pubsync(), 0);
  EXPECT_EQ(script().written, text);
  EXPECT_EQ(buffer.error(), 0);
  EXPECT_EQ(script().polls, 2);
}

TEST_F(DescriptorBufferTest, KeepsTheErrnoOfTheWriteThatFailed) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int pollError;
    int expected;
  };
  const Case cases[] = {
      {"no room", {{2, 0}, {-1, ENOSPC}}, 0, ENOSPC},
      {"nothing taken", {{0, 0}}, 0, EIO},
      // The wait for a full descriptor fails: the write's errno stands.
      {"full, and the wait fails", {{-1, EAGAIN}}, EBADF, EAGAIN},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    script() = Script{};
    script().steps = row.steps;
    script().pollError = row.pollError;
    DescriptorBuffer buffer(7);
    buffer.sputn("some text", 9);
    EXPECT_EQ(buffer.pubsync(), -1);
    EXPECT_EQ(buffer.error(), row.expected);
    // Nothing more is written after the failure.
    const int writes = script().writes;
    buffer.sputn("more", 4);
    EXPECT_EQ(buffer.pubsync(), -1);
    EXPECT_EQ(script().writes, writes);
    EXPECT_EQ(buffer.error(), row.expected);
  }
}

TEST_F(DescriptorBufferTest, GivesUpAWriteThatASignalInterruptedOnceToldTo) {
  // The write blocked until a signal came; the signal's note is what the
  // buffer watches: it does not write again, drops what is held, and is no
  // failure.
  script().steps = {{4, 0}, {-1, EINTR}};
  DescriptorBuffer buffer(7);
  buffer.watch(&givingUp);
  buffer.sputn("listing, long", 13);
  struct Interrupting {
    static ssize_t write(int fd, const void* bytes, size_t count) {
      const ssize_t result = scriptedWrite(fd, bytes, count);
      if (result < 0) {
        script().giveUp = true;
      }
      return result;
    }
  };
  systemCalls().write = &Interrupting::write;
  EXPECT_EQ(buffer.pubsync(), 0);
  EXPECT_TRUE(buffer.dropping());
  EXPECT_EQ(buffer.error(), 0);
  EXPECT_EQ(script().written, "list");
  EXPECT_EQ(script().writes, 2);
  // Dropped while given up, written again after resume().
  buffer.sputn(" more", 5);
  EXPECT_EQ(buffer.pubsync(), 0);
  EXPECT_EQ(script().written, "list");
  script().giveUp = false;
  buffer.resume();
  buffer.sputn("prompt", 6);
  EXPECT_EQ(buffer.pubsync(), 0);
  EXPECT_EQ(script().written, "listprompt");
}

}  // namespace
