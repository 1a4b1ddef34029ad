#include "engine/DescriptorBuffer.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "engine/SystemCalls.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() { drain(); }

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
  const auto size = static_cast<size_t>(count);
  if (size <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), text, size);
    pbump(static_cast<int>(size));
    return count;
  }
  if (!drain()) {
    return 0;
  }
  // What does not fit in the emptied array goes out at once, uncopied.
  if (size >= buffer_.size()) {
    return writeAll(text, size) ? count : 0;
  }
  std::memcpy(pptr(), text, size);
  pbump(static_cast<int>(size));
  return count;
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

bool DescriptorBuffer::drain() {
  const auto held = static_cast<size_t>(pptr() - pbase());
  const bool written = held == 0 || writeAll(pbase(), held);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

void DescriptorBuffer::resume() {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  dropping_ = false;
}

bool DescriptorBuffer::givenUp() {
  if (!dropping_ && giveUp_ != nullptr && giveUp_()) {
    dropping_ = true;
  }
  return dropping_;
}

bool DescriptorBuffer::writeAll(const char* data, size_t count) {
  if (error_ != 0) {
    return false;
  }
  while (count > 0) {
    // Checked before each write and after each interrupted one: a write
    // blocked on a terminal held by Ctrl-S, or on a full pipe, ends with
    // EINTR when the signal comes.
    if (givenUp()) {
      return true;
    }
    const ssize_t wrote = systemCalls().write(fd_, data, count);
    if (wrote > 0) {
      data += wrote;
      count -= static_cast<size_t>(wrote);
      continue;
    }
    const int writeError = wrote < 0 ? errno : EIO;
    if (writeError == EINTR) {
      continue;
    }
    if (writeError == EAGAIN || writeError == EWOULDBLOCK) {
      // A descriptor left non-blocking by whoever shares it: wait until it
      // takes bytes again.
      pollfd ready{fd_, POLLOUT, 0};
      if (systemCalls().poll(&ready, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
    }
    error_ = writeError;
    return false;
  }
  return true;
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
