#pragma once

#include <array>
#include <cstddef>
#include <streambuf>

namespace dbshell {
inline namespace v2 {
namespace internal {

// An output stream buffer over a file descriptor: collects output in a
// 64 KiB array and writes it with write(2) when the array is full and on
// sync. The one write loop goes on after a short write and after a write a
// signal interrupted (EINTR); a descriptor left non-blocking is waited for.
// When the descriptor refuses bytes for good, error() keeps write's errno
// and nothing more is written. While a watched condition holds (an
// interrupt was noted), what is held and what comes after is dropped instead
// of written, a blocked write included, until resume().
class DescriptorBuffer : public std::streambuf {
 public:
  static constexpr size_t kCapacity = size_t{1} << 16;
  // Whether output is to be given up now; called from the write loop only,
  // before each write and after each interrupted one.
  using GiveUp = bool (*)();

  explicit DescriptorBuffer(int fd);
  // Writes what is still held.
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // The errno of the first write that failed for good; 0 while none has.
  int error() const { return error_; }
  // Watches `giveUp`; null watches nothing. Once it returned true, output is
  // dropped: a write that a signal interrupted is not taken up again.
  void watch(GiveUp giveUp) { giveUp_ = giveUp; }
  // Whether output has been dropped since the watched condition was seen.
  bool dropping() const { return dropping_; }
  // Drops what is held and writes again from now on.
  void resume();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes every byte held and empties the array; false on an error.
  bool drain();
  // Writes `count` bytes from `data` in full, or drops what is left of them
  // once output is given up; false on an error.
  bool writeAll(const char* data, size_t count);
  bool givenUp();

  int fd_;
  int error_ = 0;
  GiveUp giveUp_ = nullptr;
  bool dropping_ = false;
  std::array<char, kCapacity> buffer_;
};

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
