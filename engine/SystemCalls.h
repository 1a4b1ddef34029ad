#pragma once

#include <poll.h>
#include <sys/types.h>

namespace dbshell {
inline namespace v2 {
namespace internal {

// The system calls that the descriptor buffer and the file replacement make,
// as one table, so that a test can see them in order or make one fail. The
// table holds the real calls unless a test put others in; it is read on
// each call, never copied.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*poll)(pollfd* fds, nfds_t count, int timeout);
  int (*fsync)(int fd);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  int (*rename)(const char* from, const char* to);
  int (*close)(int fd);
};

// The table in use. REQUIRES: changed only by tests, while no other thread
// makes one of these calls.
SystemCalls& systemCalls();
// The real calls, for a test to put back or to pass on to.
const SystemCalls& realSystemCalls();

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
