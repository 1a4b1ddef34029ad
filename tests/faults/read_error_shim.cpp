// Preloaded into the shell by input_test.sh: the read(2) of standard input
// numbered DBSHELL_FAIL_READ (1 for the first) fails with EIO, and so does
// every later one, as on a device that went away.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static const char* const failAt = std::getenv("DBSHELL_FAIL_READ");
  static long reads = 0;
  if (fd == STDIN_FILENO && failAt != nullptr && ++reads >= std::atol(failAt)) {
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, count);
}
