// Preloaded into the shell by no_memory_test.sh: every allocation fails,
// from the first one on, the C++ runtime's own included.
#include <cerrno>
#include <cstddef>

extern "C" {
void* malloc(size_t /*size*/) {
  errno = ENOMEM;
  return nullptr;
}
void* calloc(size_t /*count*/, size_t /*size*/) {
  errno = ENOMEM;
  return nullptr;
}
void* realloc(void* /*memory*/, size_t /*size*/) {
  errno = ENOMEM;
  return nullptr;
}
void* aligned_alloc(size_t /*alignment*/, size_t /*size*/) {
  errno = ENOMEM;
  return nullptr;
}
void* memalign(size_t /*alignment*/, size_t /*size*/) {
  errno = ENOMEM;
  return nullptr;
}
int posix_memalign(void** /*memory*/, size_t /*alignment*/, size_t /*size*/) { return ENOMEM; }
void free(void* /*memory*/) {}
}
