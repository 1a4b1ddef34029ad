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
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace dbshell::internal {

namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;
// The longest name a folder entry may have on the usual file systems.
constexpr size_t kMaxNameLength = 255;
constexpr const char* kTemporaryMark = ".tmp-";
constexpr int kRandomLetters = 6;
constexpr int kNameAttempts = 100;

// Holds back, while it lives, the signals that would end the process in the
// middle of a replacement. SIGPIPE and SIGXFSZ come from a failed write
// itself, which then fails with EPIPE or EFBIG; those raised meanwhile are
// taken away unseen. SIGINT, SIGTERM and SIGHUP arrive when the file is
// whole again.
class SignalHold {
 public:
  SignalHold() {
    sigset_t hold;
    sigemptyset(&hold);
    for (const int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) {
      sigaddset(&hold, signal);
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
      if (sigismember(&pending, signal) == 1 && sigismember(&pendingBefore_, signal) == 0) {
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

// An output stream buffer over a file descriptor that remembers a failed
// write; nothing is written after one.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(size_t{1} << 16) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  bool failed() const { return failed_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    if (count < epptr() - pptr()) {
      std::memcpy(pptr(), bytes, static_cast<size_t>(count));
      pbump(static_cast<int>(count));
      return count;
    }
    if (!drain() || !writeAll(bytes, static_cast<size_t>(count))) {
      return 0;
    }
    return count;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const auto count = static_cast<size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return writeAll(buffer_.data(), count);
  }

  bool writeAll(const char* bytes, size_t count) {
    while (count > 0 && !failed_) {
      const ssize_t written = ::write(fd_, bytes, count);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        failed_ = true;
        break;
      }
      bytes += written;
      count -= static_cast<size_t>(written);
    }
    return !failed_;
  }

  int fd_;
  std::vector<char> buffer_;
  bool failed_ = false;
};

// Runs `write` on the open file `fd`; returns whether everything reached it.
bool writeThrough(int fd, const std::function<bool(std::ostream&)>& write) {
  DescriptorBuffer buffer(fd);
  std::ostream out(&buffer);
  const bool wrote = write(out);
  out.flush();
  return wrote && out.good() && !buffer.failed();
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the symbolic links from `path` to the name of what they lead to,
// which need not exist. Fills `status` and `exists` for that name. Returns
// false on a loop of links or a name that cannot be looked at.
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
      ::close(fd_);
    }
    if (!name_.empty()) {
      unlink(name_.c_str());
    }
  }

  // Creates a file of a name not yet taken, beside `target`; it gets the
  // mode of a new file (0666 less the umask).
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
      fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    return ::close(fd) == 0;
  }

  // Renames the closed file over `target`.
  bool renameOver(const std::string& target) {
    if (rename(name_.c_str(), target.c_str()) != 0) {
      return false;
    }
    name_.clear();
    return true;
  }

 private:
  int fd_ = -1;
  std::string name_;
};

// Flushes a folder's entries to the disk. Some file systems cannot sync a
// folder; the file is in place by then, so that is not a failure.
void syncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

bool writeInPlace(const std::string& target, const std::function<bool(std::ostream&)>& write) {
  // Without a reader a FIFO would block the opening for good; it fails instead.
  const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  bool written = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  written = written && writeThrough(fd, write);
  return close(fd) == 0 && written;
}

bool writeBeside(const std::string& target, const struct stat* former,
                 const std::function<bool(std::ostream&)>& write) {
  NewFile file;
  if (!file.create(target)) {
    return false;
  }
  if (former != nullptr) {
    // The owner first: a change of owner clears the set-user-ID bit.
    if (former->st_uid != geteuid() || former->st_gid != getegid()) {
      static_cast<void>(fchown(file.fd(), former->st_uid, former->st_gid));
    }
    if (fchmod(file.fd(), former->st_mode & 07777) != 0) {
      return false;
    }
  }
  if (!writeThrough(file.fd(), write) || fsync(file.fd()) != 0 || !file.close() ||
      !file.renameOver(target)) {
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
  const SignalHold hold;
  std::string target;
  struct stat status {};
  bool exists = false;
  if (!followLinks(path, target, status, exists)) {
    return false;
  }
  if (!exists) {
    return writeBeside(target, nullptr, write);
  }
  if (!S_ISREG(status.st_mode)) {
    return writeInPlace(target, write);
  }
  // A file the user may not write stays as it is, although its folder
  // would let a new file take its name.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return false;
  }
  return writeBeside(target, &status, write);
}

}  // namespace dbshell::internal
