#include "engine/FileReplace.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "engine/DescriptorBuffer.h"
#include "engine/SignalOwner.h"
#include "engine/SystemCalls.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;
// The longest name a folder entry may have on the usual file systems.
constexpr size_t kMaxNameLength = 255;
constexpr const char* kTemporaryMark = ".tmp-";
constexpr int kRandomLetters = 6;
constexpr int kNameAttempts = 100;

// Holds back, while it lives, for the calling thread only, SIGPIPE and
// SIGXFSZ, and with `stoppingToo` SIGINT, SIGTERM and SIGHUP. SIGPIPE and
// SIGXFSZ come from a failed write itself, which then fails with EPIPE or
// EFBIG; those raised meanwhile are taken away unseen. Others arrive when
// the hold ends.
class SignalHold {
 public:
  explicit SignalHold(bool stoppingToo) {
    sigset_t hold;
    sigemptyset(&hold);
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
      sigaddset(&hold, signal);
    }
    if (stoppingToo) {
      for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&hold, signal);
      }
    }
    pthread_sigmask(SIG_BLOCK, &hold, &former_);
    sigpending(&pendingBefore_);
  }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  ~SignalHold() {
    sigset_t pending;
    sigpending(&pending);
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
      if (sigismember(&pending, signal) == 1 && sigismember(&pendingBefore_, signal) == 0 &&
          sigismember(&former_, signal) == 0) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        const timespec now{};
        sigtimedwait(&one, nullptr, &now);
      }
    }
    pthread_sigmask(SIG_SETMASK, &former_, nullptr);
  }

 private:
  sigset_t former_;
  sigset_t pendingBefore_;
};

// With the signal owner, a write is given up once Ctrl-C or a signal that
// ends the process came.
bool saveGivenUp() { return SignalOwner::interruptNoted() || SignalOwner::endingNoted() != 0; }

// The result of a replacement: one that Ctrl-C gave up has spent the Ctrl-C.
bool givenBack(bool replaced) {
  if (!replaced) {
    SignalOwner::takeInterrupt();
  }
  return replaced;
}

// Runs `write` on the open file `fd`; returns whether everything reached it.
bool writeThrough(int fd, const std::function<bool(std::ostream&)>& write) {
  // Off the stack: a library caller's thread may have a small one.
  const auto buffer = std::make_unique<DescriptorBuffer>(fd);
  if (SignalOwner::installed()) {
    buffer->watch(&saveGivenUp);
  }
  std::ostream out(buffer.get());
  const bool wrote = write(out);
  out.flush();
  return wrote && out.good() && buffer->error() == 0 && !buffer->dropping();
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the link `link`, whose status is `status`, may be followed, by the
// rule the kernel applies to links in shared folders (fs.protected_symlinks):
// in a folder that is sticky and writable by all (/tmp), only a link of the
// user's own (effective user) or of the folder's owner is followed. Another
// user's link there may lead anywhere the user may write.
bool mayFollow(const std::string& link, const struct stat& status) {
  struct stat folder {};
  if (stat(folderOf(link).c_str(), &folder) != 0) {
    return false;
  }
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || status.st_uid == geteuid() || status.st_uid == folder.st_uid;
}

// Follows the symbolic links from `path` to the name of what they lead to,
// which need not exist. Fills `status` and `exists` for that name. Returns
// false on a loop of links, a name that cannot be looked at, or a link that
// mayFollow refuses.
bool followLinks(const std::string& path, std::string& target, struct stat& status, bool& exists) {
  target = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    if (lstat(target.c_str(), &status) != 0) {
      exists = false;
      return errno == ENOENT;
    }
    exists = true;
    if (!S_ISLNK(status.st_mode)) {
      return true;
    }
    if (!mayFollow(target, status)) {
      return false;
    }
    // Some links give no size (those of /proc); room for a whole path then.
    std::vector<char> text(std::max(static_cast<size_t>(status.st_size) + 2, size_t{4096}));
    const ssize_t length = readlink(target.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<size_t>(length) >= text.size()) {
      return false;
    }
    const std::string next(text.data(), static_cast<size_t>(length));
    if (next.empty()) {
      return false;
    }
    // A relative link is read from the folder that holds it.
    if (next.front() == '/' || target.find('/') == std::string::npos) {
      target = next;
    } else {
      target = folderOf(target);
      target += '/';
      target += next;
    }
  }
  return false;
}

// Six letters and digits, different from call to call and from process to
// process; the name's creation checks that it is new.
std::string randomLetters(int attempt) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(attempt);
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  x ^= x >> 31;
  constexpr const char* kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string letters;
  for (int i = 0; i < kRandomLetters; ++i) {
    letters += kLetters[x % 36];
    x /= 36;
  }
  return letters;
}

// The new file beside the one it replaces, removed unless it was renamed.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) {
      systemCalls().close(fd_);
    }
    if (!name_.empty()) {
      unlink(name_.c_str());
    }
    ending::forgetTemporary(slot_);
  }

  // Creates a file of a name not yet taken, beside `target`, readable and
  // writable by its owner only until its final mode is set.
  bool create(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const size_t room = kMaxNameLength - std::strlen(kTemporaryMark) - kRandomLetters;
    if (base.size() > room) {
      base.resize(room);
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      std::string name = folder + base + kTemporaryMark + randomLetters(attempt);
      // A signal that ends the process removes the file first: none comes
      // between its creation and its registration.
      sigset_t all;
      sigset_t former;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &former);
      fd_ = systemCalls().open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        slot_ = ending::registerTemporary(name.c_str());
      }
      pthread_sigmask(SIG_SETMASK, &former, nullptr);
      if (fd_ >= 0) {
        name_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) {
        return false;
      }
    }
    return false;
  }

  int fd() const { return fd_; }

  // Closes the file; returns whether everything written reached it.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return systemCalls().close(fd) == 0;
  }

  // Renames the closed file over `target`.
  bool renameOver(const std::string& target) {
    if (systemCalls().rename(name_.c_str(), target.c_str()) != 0) {
      return false;
    }
    name_.clear();
    ending::forgetTemporary(slot_);
    slot_ = -1;
    return true;
  }

 private:
  int fd_ = -1;
  std::string name_;
  int slot_ = -1;
};

// Flushes a folder's entries to the disk. Some file systems cannot sync a
// folder; the file is in place by then, so that is not a failure.
void syncFolder(const std::string& folder) {
  const int fd = systemCalls().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd >= 0) {
    systemCalls().fsync(fd);
    systemCalls().close(fd);
  }
}

bool writeInPlace(const std::string& target, const std::function<bool(std::ostream&)>& write) {
  // Without a reader a FIFO would block the opening for good; it fails instead.
  const int fd =
      systemCalls().open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  bool written = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  written = written && writeThrough(fd, write);
  // The file status flags are the FIFO's or the device's, shared with every
  // other opener: they go back as they were found.
  if (flags >= 0 && fcntl(fd, F_SETFL, flags) != 0) {
    written = false;
  }
  return systemCalls().close(fd) == 0 && written;
}

// The permission bits the new file `fd` ends with: those of the file it
// replaces, `former`, or those of a new file (0666 less the umask). The owner
// of `former` is given to it first; where that fails, the file stays the
// caller's, and a set-user-ID or set-group-ID bit would now grant the
// caller's rights, so both go.
mode_t finalMode(int fd, const struct stat* former) {
  if (former == nullptr) {
    // The umask can only be read by setting it; the most private one stands
    // meanwhile, so that a file another thread creates is never too open.
    const mode_t mask = umask(077);
    umask(mask);
    return 0666 & ~mask;
  }
  mode_t mode = former->st_mode & 07777;
  if (former->st_uid != geteuid() || former->st_gid != getegid()) {
    if (systemCalls().fchown(fd, former->st_uid, former->st_gid) != 0) {
      mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
  }
  return mode;
}

bool writeBeside(const std::string& target, const struct stat* former,
                 const std::function<bool(std::ostream&)>& write) {
  NewFile file;
  if (!file.create(target)) {
    return false;
  }
  if (systemCalls().fchmod(file.fd(), finalMode(file.fd(), former)) != 0) {
    return false;
  }
  if (!writeThrough(file.fd(), write)) {
    return false;
  }
  // From here on nothing blocks for long: with the signal owner, what comes
  // now waits for the file to be in place.
  const SignalHold hold(/*stoppingToo=*/true);
  if (systemCalls().fsync(file.fd()) != 0 || !file.close() || !file.renameOver(target)) {
    return false;
  }
  syncFolder(folderOf(target));
  return true;
}

}  // namespace

bool replaceFile(const std::string& path, const std::function<bool(std::ostream&)>& write) {
  // No file name holds a NUL byte: the system would take the bytes before it
  // for the name.
  if (path.empty() || path.find('\0') != std::string::npos) {
    return false;
  }
  std::string target;
  struct stat status {};
  bool exists = false;
  if (!followLinks(path, target, status, exists)) {
    return false;
  }
  if (exists && !S_ISREG(status.st_mode)) {
    // A write to a FIFO or a device may block for good: Ctrl-C, SIGTERM and
    // SIGHUP are never held across it.
    const SignalHold hold(/*stoppingToo=*/false);
    const SignalOwner::Deferral deferral(/*stopsToo=*/false);
    return givenBack(writeInPlace(target, write));
  }
  // A file the user may not write stays as it is, although its folder
  // would let a new file take its name.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return false;
  }
  // Without the signal owner the whole write is held: a regular file's write
  // ends, and a signal then finds the file in place and no new file left.
  // With it, a signal gives up the write and the new file goes first.
  const SignalHold hold(/*stoppingToo=*/!SignalOwner::installed());
  const SignalOwner::Deferral deferral(/*stopsToo=*/false);
  return givenBack(writeBeside(target, exists ? &status : nullptr, write));
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
