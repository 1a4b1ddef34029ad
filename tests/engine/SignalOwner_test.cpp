#include "engine/SignalOwner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

using dbshell::internal::SignalOwner;
using dbshell::internal::TerminalUser;

namespace {

// Runs `action` in a child process; its exit status, or the signal that
// ended it.
int inChild(const std::function<int()>& action) {
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(action());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// What the child saw: the stops that reached the disposition found for
// Ctrl-Z (a handler of the test's, in place of a real stop), and the
// terminal given back and taken again around them.
struct Seen {
  volatile std::sig_atomic_t stops = 0;
  int givenBack = 0;
  int takenAgain = 0;
};
Seen& seen() {
  static Seen state;
  return state;
}

void countStop(int /*signal*/) { seen().stops = seen().stops + 1; }

const TerminalUser kCountingUser = {
    [](void* /*data*/) { ++seen().givenBack; },
    [](void* /*data*/, bool /*stopped*/) { ++seen().takenAgain; },
    nullptr,
};

// A Ctrl-Z that comes while a Deferral that holds stops lives is kept, and
// stops the process once the last Deferral ends, the terminal given back
// first; one that comes inside a Deferral of the ending signals alone stops
// it at once.
TEST(SignalOwnerTest, ACtrlZDeferredStopsOnceTheDeferralEnds) {
  const int status = inChild([] {
    struct sigaction stops {};
    stops.sa_handler = &countStop;
    sigemptyset(&stops.sa_mask);
    sigaction(SIGTSTP, &stops, nullptr);
    const SignalOwner owner;
    SignalOwner::setTerminalUser(&kCountingUser);
    int failed = 0;
    {
      const SignalOwner::Deferral outer(/*stopsToo=*/true);
      {
        const SignalOwner::Deferral inner(/*stopsToo=*/true);
        raise(SIGTSTP);
        failed |= seen().stops != 0 ? 1 : 0;
      }
      // The inner one ended, the outer one still holds the stop.
      failed |= seen().stops != 0 ? 2 : 0;
    }
    failed |= seen().stops != 1 || seen().givenBack != 1 || seen().takenAgain != 1 ? 4 : 0;
    {
      const SignalOwner::Deferral endingOnly(/*stopsToo=*/false);
      raise(SIGTSTP);
      failed |= seen().stops != 2 ? 8 : 0;
    }
    failed |= seen().stops != 2 || SignalOwner::takeStopRequest() ? 16 : 0;
    SignalOwner::setTerminalUser(nullptr);
    return failed;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // 1, 2: a stop inside the Deferral; 4: none after it, or not once, or the
  // terminal not given back and taken again; 8, 16: a stop held without a
  // Deferral of stops, or noted for later.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
