#include "engine/SignalOwner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string_view>

// Whether a sanitizer, which reports a fault itself, is built in; Clang
// tells by __has_feature, GCC by its macros.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace ending {
namespace {
void prepareEnd();
void prepareStop();
}  // namespace
}  // namespace ending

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
  if (index >= kFirstEndingSignal) {
    ending::prepareEnd();
  } else if (signal == SIGTSTP) {
    ending::prepareStop();
  }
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

namespace ending {

namespace {

// The routine's state is reached from signal handlers: file scope, each
// item written before the flag that makes it seen.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t gTerminalFd = -1;
termios gTerminalFound{};
const char* volatile gModesOff = nullptr;
volatile std::sig_atomic_t gPasteOpen = 0;
volatile std::sig_atomic_t gPasteDropped = 0;

// A temporary file of a SAVE under way, one per thread saving at once.
struct TemporarySlot {
  std::atomic<bool> taken{false};
  volatile std::sig_atomic_t named = 0;
  char name[PATH_MAX]{};
};
std::array<TemporarySlot, 8> gTemporaries{};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// A paste's markers, as bracketed paste sends them.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
static_assert(kPasteStart.size() == kPasteEnd.size());
// A paste under way is read to its end until this long passes without a byte.
constexpr int kPasteSilenceMs = 1000;

void removeTemporaries() {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.named != 0) {
      unlink(slot.name);
      slot.named = 0;
    }
  }
}

void dropPasteUnderWay() {
  if (gPasteOpen != 0 && gTerminalFd >= 0) {
    dropWaitingInput(gTerminalFd, /*open=*/true);
    gPasteOpen = 0;
    gPasteDropped = 1;
  }
}

void prepareEnd() {
  removeTemporaries();
  dropPasteUnderWay();
  giveTerminalBack();
}

void prepareStop() {
  dropPasteUnderWay();
  giveTerminalBack();
}

void onEndingSignal(int signal) { endBySignal(signal); }

// The signals whose default ends the process (with a core or without),
// but those the signal owner keeps for itself at a terminal: it hands them
// on here. A fault (SIGSEGV, SIGBUS ...) is caught too, so that a crash gives
// the terminal back, except under a sanitizer, which reports it itself.
bool endsByDefault(int signal) {
  switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return false;
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGSYS:
      return !kUnderSanitizer;
    default:
      return true;
  }
}

}  // namespace

void catchEndingSignals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction found {};
    if (!endsByDefault(signal) || sigaction(signal, nullptr, &found) != 0 ||
        found.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction catching {};
    catching.sa_handler = &onEndingSignal;
    sigfillset(&catching.sa_mask);
    catching.sa_flags = 0;
    // The system's own signals (those of the thread library) refuse it.
    sigaction(signal, &catching, nullptr);
  }
}

void keepTerminal(int fd) {
  if (tcgetattr(fd, &gTerminalFound) == 0) {
    gTerminalFd = fd;
  }
}

bool terminalKept() { return gTerminalFd >= 0; }

const termios& terminalFound() { return gTerminalFound; }

void setModesOff(const char* sequence) { gModesOff = sequence; }

void setPasteOpen(bool open) { gPasteOpen = open ? 1 : 0; }

bool pasteOpen() { return gPasteOpen != 0; }

bool takePasteDropped() {
  const bool dropped = gPasteDropped != 0;
  gPasteDropped = 0;
  return dropped;
}

namespace {

// Follows a paste's markers through the bytes fed to it, however reads cut
// them.
class PasteMarkers {
 public:
  explicit PasteMarkers(bool open) : open_(open) {}
  void feed(std::string_view bytes) {
    for (const char byte : bytes) {
      std::memmove(last_.data(), last_.data() + 1, last_.size() - 1);
      last_.back() = byte;
      seen_ = std::min(seen_ + 1, last_.size());
      if (seen_ == last_.size()) {
        const std::string_view tail(last_.data(), last_.size());
        if (tail == kPasteStart) {
          open_ = true;
        } else if (tail == kPasteEnd) {
          open_ = false;
        }
      }
    }
  }
  bool open() const { return open_; }

 private:
  bool open_;
  std::array<char, kPasteEnd.size()> last_{};
  size_t seen_ = 0;
};

}  // namespace

bool pasteOpenAfter(std::string_view bytes, bool open) {
  PasteMarkers markers(open);
  markers.feed(bytes);
  return markers.open();
}

void dropWaitingInput(int fd, bool open) {
  PasteMarkers markers(open);
  std::array<char, 4096> bytes{};
  while (true) {
    pollfd input{fd, POLLIN, 0};
    const int ready = poll(&input, 1, markers.open() ? kPasteSilenceMs : 0);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0 || (input.revents & POLLIN) == 0) {
      return;
    }
    const ssize_t got = read(fd, bytes.data(), bytes.size());
    if (got <= 0) {
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      return;
    }
    markers.feed({bytes.data(), static_cast<size_t>(got)});
  }
}

int registerTemporary(const char* name) {
  const size_t length = std::strlen(name);
  if (length >= PATH_MAX) {
    return -1;
  }
  for (size_t i = 0; i < gTemporaries.size(); ++i) {
    TemporarySlot& slot = gTemporaries[i];
    bool free = false;
    if (slot.taken.compare_exchange_strong(free, true)) {
      std::memcpy(slot.name, name, length + 1);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      slot.named = 1;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= gTemporaries.size()) {
    return;
  }
  gTemporaries[static_cast<size_t>(slot)].named = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gTemporaries[static_cast<size_t>(slot)].taken = false;
}

void giveTerminalBack() {
  const int fd = gTerminalFd;
  if (fd < 0) {
    return;
  }
  if (const char* modesOff = gModesOff; modesOff != nullptr) {
    // A terminal of its own, not blocking: output held by Ctrl-S must not
    // hold the end too.
    const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal >= 0) {
      const ssize_t written = write(terminal, modesOff, std::strlen(modesOff));
      static_cast<void>(written);
      close(terminal);
    }
  }
  // At once: a drain would wait for output that Ctrl-S holds.
  tcsetattr(fd, TCSANOW, &gTerminalFound);
}

void exitProcess(int status) {
  std::cout.flush();
  removeTemporaries();
  dropPasteUnderWay();
  giveTerminalBack();
  std::exit(status);
}

void endBySignal(int signal) {
  prepareEnd();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t through;
  sigemptyset(&through);
  sigaddset(&through, signal);
  pthread_sigmask(SIG_UNBLOCK, &through, nullptr);
  raise(signal);
  // Not ended (a signal the default does not end the process by): the
  // status says which signal it was.
  _exit(128 + signal);
}

}  // namespace ending

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
