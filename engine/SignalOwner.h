#pragma once

#include <signal.h>

#include <array>
#include <cstddef>

namespace dbshell {
inline namespace v2 {
namespace internal {

// The signals the owner catches, in the order of its notes: Ctrl-C, a
// resize, Ctrl-Z, a continue after a stop, and the three that end the
// process.
inline constexpr std::array<int, 7> kOwnedSignals = {SIGINT,  SIGWINCH, SIGTSTP, SIGCONT,
                                                     SIGTERM, SIGHUP,   SIGQUIT};
// kOwnedSignals from this index on end the process.
inline constexpr size_t kFirstEndingSignal = 4;

// What has the terminal while a signal may end or stop the process:
// `giveBack(data)` gives the terminal back first, and `takeAgain(data,
// stopped)` takes it again if the process goes on: `stopped` when it was
// stopped and continued, false when it went on at once (a stop that the
// system discards where no shell has job control, a handler that returned).
struct TerminalUser {
  void (*giveBack)(void* data);
  void (*takeAgain)(void* data, bool stopped);
  void* data;
};

// The one owner of the signals of an interactive run: while it lives, one
// handler notes each of kOwnedSignals, none is ever put back to its default
// in between, and no note is lost; the editor and the running statement ask
// it what came. Outside a Deferral a signal that ends the process ends it at
// once, and Ctrl-Z stops it at once, as without the owner. Ctrl-Z and the
// ending signals found ignored stay ignored. The handler is installed without
// SA_RESTART, so that a blocked write returns EINTR.
//
// The notes are process-wide, as signal dispositions are: at most one owner
// lives at a time, made and ended on the main thread.
class SignalOwner {
 public:
  // Installs the handlers. REQUIRES: no other SignalOwner lives.
  SignalOwner();
  // Puts back the dispositions found.
  ~SignalOwner();
  SignalOwner(const SignalOwner&) = delete;
  SignalOwner& operator=(const SignalOwner&) = delete;

  // Whether an owner lives; without one nothing is noted.
  static bool installed();

  // Whether Ctrl-C came and was not taken yet.
  static bool interruptNoted();
  // Each returns whether its signal came since it was last taken, and
  // clears the note.
  static bool takeInterrupt();
  static bool takeResize();
  static bool takeStopRequest();
  static bool takeContinued();
  // The signal that ends the process that came inside a Deferral, or 0.
  static int endingNoted();

  // The signal mask to wait with (ppoll) while a Block lives: the owned
  // signals let through, except an ending one found blocked.
  static const sigset_t& waitMask();

  // Lets the signals that came while a Block holds them reach the handler
  // now, as a wait with waitMask() would. A wait that returns at once
  // (input ready) leaves them pending.
  static void deliverPending();

  // Blocks the owned signals while it lives, so that none comes between a
  // look at the notes and a wait; the mask found comes back on destruction,
  // and what came meanwhile is noted then.
  class Block {
   public:
    Block();
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

   private:
    sigset_t former_{};
  };

  // While one lives, a signal that ends the process is only noted (and with
  // `stopsToo`, Ctrl-Z too), for its holder to act on. When the last ends,
  // an ending noted ends the process (endBy) and a stop noted stops it.
  class Deferral {
   public:
    explicit Deferral(bool stopsToo);
    ~Deferral();
    Deferral(const Deferral&) = delete;
    Deferral& operator=(const Deferral&) = delete;

   private:
    bool stopsToo_;
  };

  // Who gives the terminal back before an end or a stop by endBy or stop;
  // null: nobody. The user must outlive its registration.
  static void setTerminalUser(const TerminalUser* user);
  // Ends the process by `signal` as its disposition found would, with the
  // terminal given back first. Returns only when that disposition was a
  // handler that returned, with the terminal taken again.
  static void endBy(int signal);
  // Stops the process as Ctrl-Z would, with the terminal given back first;
  // returns once continued, or at once where the system discards the stop
  // (no job control), with the terminal taken again.
  static void stop();
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
