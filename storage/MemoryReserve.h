#pragma once

#include <cstddef>

namespace dbshell {
inline namespace v2 {
namespace internal {

// A MemoryReserve holds a few MiB of address space, mapped but never written, that
// a run gives back to the system when memory runs out, so that the
// statements that need little (a SHOW, a SAVE, EXIT) still find some after
// a statement was refused. The owner decides when to give it back and when
// to take it again.
class MemoryReserve {
 public:
  static constexpr size_t kSize = size_t{4} << 20;

  // Takes the reserve when it can; a reserve that finds no memory is not
  // held, and the owner decides whether to go on without it.
  MemoryReserve() noexcept;
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  bool held() const { return memory_ != nullptr; }
  // Unmaps the reserve, so that the process's virtual size falls by kSize.
  void release() noexcept;
  // Takes the reserve again when it can be mapped; returns held().
  bool retake() noexcept;

 private:
  void* memory_ = nullptr;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
