#include "shell/OutputBuffer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

OutputBuffer::OutputBuffer(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutputBuffer::~OutputBuffer() { drain(); }

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize OutputBuffer::xsputn(const char* text, std::streamsize count) {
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

int OutputBuffer::sync() { return drain() ? 0 : -1; }

bool OutputBuffer::drain() {
  const auto held = static_cast<size_t>(pptr() - pbase());
  const bool written = held == 0 || writeAll(pbase(), held);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

void OutputBuffer::resume() {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  dropping_ = false;
}

bool OutputBuffer::interrupted() {
  if (!dropping_ && interrupt_ != nullptr && *interrupt_ != 0) {
    dropping_ = true;
  }
  return dropping_;
}

bool OutputBuffer::writeAll(const char* data, size_t count) {
  while (count > 0) {
    // Checked before each write and after each interrupted one: a write
    // blocked on a terminal held by Ctrl-S ends with EINTR.
    if (interrupted()) {
      return true;
    }
    const ssize_t wrote = ::write(fd_, data, count);
    if (wrote > 0) {
      data += wrote;
      count -= static_cast<size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever shares it: wait until it
      // takes bytes again.
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) {
        continue;
      }
    }
    if (error_ == 0) {
      error_ = wrote < 0 ? errno : EIO;
    }
    return false;
  }
  return true;
}

StdoutBuffer::StdoutBuffer() : buffer_(STDOUT_FILENO), previous_(std::cout.rdbuf(&buffer_)) {}

StdoutBuffer::~StdoutBuffer() {
  std::cout.flush();
  std::cout.rdbuf(previous_);
}
