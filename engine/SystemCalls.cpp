#include "engine/SystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace {

// open is variadic; the table takes the mode always.
int openWithMode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

const SystemCalls& realSystemCalls() {
  static const SystemCalls calls{&openWithMode, &::write,  &::poll,   &::fsync,
                                 &::fchown,     &::fchmod, &::rename, &::close};
  return calls;
}

SystemCalls& systemCalls() {
  // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
  static SystemCalls calls = realSystemCalls();
  return calls;
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
