#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstddef>
#include <string_view>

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

// The one ending routine of the process, reached from every way out: an
// exit asked for (exitProcess), a signal that ends the process (its handler,
// or SignalOwner::endBy), and a stop (SignalOwner::stop, where the terminal
// is given back the same way). It removes the temporary files registered
// (those of a SAVE under way), drops the rest of a paste under way, gives the
// terminal back with the settings it had when kept, the modes switched on
// switched off, then ends the process as asked or by the same signal, with
// its default disposition. What runs in a signal handler is
// async-signal-safe.
namespace ending {

// Catches every signal whose default ends the process and that was found
// neither ignored nor caught, so that it ends the process through the
// routine. Ctrl-Z, a continue and a resize are the signal owner's.
void catchEndingSignals();

// Records the settings the terminal `fd` has now as the ones to give back.
void keepTerminal(int fd);
// Whether a terminal is kept.
bool terminalKept();
// The settings recorded by keepTerminal. REQUIRES: terminalKept().
const termios& terminalFound();
// The sequence that switches off the terminal's modes switched on since
// (bracketed paste), written to the terminal when it is given back; null:
// none. The text must outlive its use.
void setModesOff(const char* sequence);
// While set, a paste is under way outside the editor's reading: given back
// for an end or a stop, the terminal is first read to the paste's end
// marker, or until a second passes without a byte.
void setPasteOpen(bool open);
bool pasteOpen();
// Whether a paste was dropped so since last asked; clears the note.
bool takePasteDropped();
// Whether a paste is under way after `bytes`, given whether one was before
// them (`open`).
bool pasteOpenAfter(std::string_view bytes, bool open);
// Reads the terminal's input that waits, and while a paste is under way
// (`open`, or a start marker among the bytes read) until its end marker, or
// until a second passes without a byte; drops what it reads.
// Async-signal-safe.
void dropWaitingInput(int fd, bool open);

// Registers the temporary file `name` to be removed on an end by a signal;
// returns its slot, or -1 when none is free (the file is then not removed).
int registerTemporary(const char* name);
// Forgets the file of `slot` (renamed or removed); -1 does nothing.
void forgetTemporary(int slot);

// Gives the terminal back as kept: the modes off, the settings as found.
// Does nothing without a terminal kept. Async-signal-safe.
void giveTerminalBack();
// Flushes standard output, gives the terminal back and ends the process
// with `status` (std::exit).
[[noreturn]] void exitProcess(int status);
// Removes the temporary files, drops a paste under way, gives the terminal
// back and ends the process by `signal` with its default disposition.
// Async-signal-safe.
[[noreturn]] void endBySignal(int signal);

}  // namespace ending

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
