#include "engine/SignalOwner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace {

constexpr size_t kSignalCount = kOwnedSignals.size();
constexpr size_t kInterrupt = 0;
constexpr size_t kResize = 1;
constexpr size_t kStop = 2;
constexpr size_t kContinue = 3;
static_assert(kOwnedSignals[kInterrupt] == SIGINT && kOwnedSignals[kResize] == SIGWINCH &&
              kOwnedSignals[kStop] == SIGTSTP && kOwnedSignals[kContinue] == SIGCONT);
static_assert(kContinue < kFirstEndingSignal && kFirstEndingSignal < kSignalCount);

// A signal handler reaches no object: the owner's state is kept at file
// scope, written by the main thread and read by the handler, or the other
// way round for the notes.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t gInstalled = 0;
std::array<volatile std::sig_atomic_t, kSignalCount> gNotes{};
// The ending signal noted inside a Deferral.
volatile std::sig_atomic_t gEnding = 0;
volatile std::sig_atomic_t gEndingDeferrals = 0;
volatile std::sig_atomic_t gStopDeferrals = 0;
std::array<struct sigaction, kSignalCount> gFound{};
std::array<bool, kSignalCount> gCaught{};
sigset_t gWaitMask;
const TerminalUser* gTerminalUser = nullptr;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
static_assert(gNotes.size() == kOwnedSignals.size() && gFound.size() == kOwnedSignals.size());

size_t indexOf(int signal) {
  return static_cast<size_t>(std::find(kOwnedSignals.begin(), kOwnedSignals.end(), signal) -
                             kOwnedSignals.begin());
}

void onSignal(int signal);

void catchOne(size_t index) {
  struct sigaction catching {};
  catching.sa_handler = &onSignal;
  sigemptyset(&catching.sa_mask);
  // No SA_RESTART: a write or a wait the signal interrupts returns EINTR.
  catching.sa_flags = 0;
  sigaction(kOwnedSignals[index], &catching, nullptr);
}

sigset_t onlyOf(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return set;
}

// Delivers `signal` to its disposition found, which for the ending signals
// and Ctrl-Z is mostly the default: the process ends or stops here. A stop
// lets SIGCONT through too, so that its note comes before the return.
// Async-signal-safe: the handler calls these.
void deliverAsFound(int signal) {
  const size_t index = indexOf(signal);
  sigaction(signal, &gFound[index], nullptr);
  sigset_t through = onlyOf(signal);
  if (signal == SIGTSTP) {
    sigaddset(&through, SIGCONT);
  }
  sigset_t former;
  pthread_sigmask(SIG_UNBLOCK, &through, &former);
  raise(signal);
  pthread_sigmask(SIG_SETMASK, &former, nullptr);
  catchOne(index);
}

void onSignal(int signal) {
  const int savedErrno = errno;
  const size_t index = indexOf(signal);
  if (index < kSignalCount) {
    const bool acts = (index >= kFirstEndingSignal && gEndingDeferrals == 0) ||
                      (index == kStop && gStopDeferrals == 0);
    if (acts) {
      deliverAsFound(signal);
    } else {
      gNotes[index] = 1;
      if (index >= kFirstEndingSignal) {
        gEnding = signal;
      }
    }
  }
  errno = savedErrno;
}

bool take(size_t index) {
  const bool noted = gNotes[index] != 0;
  gNotes[index] = 0;
  return noted;
}

sigset_t ownedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kOwnedSignals) {
    sigaddset(&set, signal);
  }
  return set;
}

}  // namespace

SignalOwner::SignalOwner() {
  for (auto& note : gNotes) {
    note = 0;
  }
  gEnding = 0;
  sigset_t found;
  pthread_sigmask(SIG_SETMASK, nullptr, &found);
  gWaitMask = found;
  for (size_t i = 0; i < kSignalCount; ++i) {
    const int signal = kOwnedSignals[i];
    sigaction(signal, nullptr, &gFound[i]);
    // Ctrl-Z and the ending signals stay ignored when the shell was started
    // with them ignored (no job control, nohup).
    const bool mayStayIgnored = i == kStop || i >= kFirstEndingSignal;
    gCaught[i] = !(mayStayIgnored && gFound[i].sa_handler == SIG_IGN);
    if (gCaught[i]) {
      catchOne(i);
    }
    // An ending signal found blocked stays blocked during the wait too.
    if (i < kFirstEndingSignal || sigismember(&found, signal) == 0) {
      sigdelset(&gWaitMask, signal);
    }
  }
  gInstalled = 1;
}

SignalOwner::~SignalOwner() {
  gInstalled = 0;
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (gCaught[i]) {
      sigaction(kOwnedSignals[i], &gFound[i], nullptr);
    }
  }
  gTerminalUser = nullptr;
}

bool SignalOwner::installed() { return gInstalled != 0; }

bool SignalOwner::interruptNoted() { return gNotes[kInterrupt] != 0; }
bool SignalOwner::takeInterrupt() { return take(kInterrupt); }
bool SignalOwner::takeResize() { return take(kResize); }
bool SignalOwner::takeStopRequest() { return take(kStop); }
bool SignalOwner::takeContinued() { return take(kContinue); }
int SignalOwner::endingNoted() { return gEnding; }

const sigset_t& SignalOwner::waitMask() { return gWaitMask; }

void SignalOwner::deliverPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) {
    return;
  }
  const bool any = std::any_of(kOwnedSignals.begin(), kOwnedSignals.end(), [&](int signal) {
    return sigismember(&pending, signal) == 1 && sigismember(&gWaitMask, signal) == 0;
  });
  if (any) {
    sigset_t former;
    pthread_sigmask(SIG_SETMASK, &gWaitMask, &former);
    pthread_sigmask(SIG_SETMASK, &former, nullptr);
  }
}

SignalOwner::Block::Block() {
  const sigset_t owned = ownedSet();
  pthread_sigmask(SIG_BLOCK, &owned, &former_);
}

SignalOwner::Block::~Block() { pthread_sigmask(SIG_SETMASK, &former_, nullptr); }

SignalOwner::Deferral::Deferral(bool stopsToo) : stopsToo_(stopsToo) {
  gEndingDeferrals = gEndingDeferrals + 1;
  if (stopsToo_) {
    gStopDeferrals = gStopDeferrals + 1;
  }
}

SignalOwner::Deferral::~Deferral() {
  gEndingDeferrals = gEndingDeferrals - 1;
  if (stopsToo_) {
    gStopDeferrals = gStopDeferrals - 1;
  }
  if (gEndingDeferrals == 0 && gEnding != 0) {
    endBy(gEnding);
  }
  if (gStopDeferrals == 0 && take(kStop)) {
    stop();
  }
}

void SignalOwner::setTerminalUser(const TerminalUser* user) { gTerminalUser = user; }

namespace {

void giveTerminalBack() {
  if (gTerminalUser != nullptr) {
    gTerminalUser->giveBack(gTerminalUser->data);
  }
}

void takeTerminalAgain(bool stopped) {
  if (gTerminalUser != nullptr) {
    gTerminalUser->takeAgain(gTerminalUser->data, stopped);
  }
}

}  // namespace

void SignalOwner::endBy(int signal) {
  gEnding = 0;
  const size_t index = indexOf(signal);
  if (index < kSignalCount) {
    gNotes[index] = 0;
  }
  giveTerminalBack();
  if (index < kSignalCount && gInstalled != 0 && gCaught[index]) {
    deliverAsFound(signal);
  } else {
    raise(signal);
  }
  takeTerminalAgain(/*stopped=*/false);
}

void SignalOwner::stop() {
  gNotes[kStop] = 0;
  giveTerminalBack();
  gNotes[kContinue] = 0;
  if (gInstalled != 0 && gCaught[kStop]) {
    deliverAsFound(SIGTSTP);
  }
  // Only a stop that happened ends with a continue, acted on here; without
  // job control the system discards the stop and the process goes on.
  const bool stopped = gNotes[kContinue] != 0;
  gNotes[kContinue] = 0;
  takeTerminalAgain(stopped);
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
