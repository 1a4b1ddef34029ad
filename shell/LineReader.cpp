#include "shell/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

bool LineReader::next(std::string_view& line) {
  line = {};
  carry_.clear();
  // Whether the line's first bytes are in carry_: a line that lies whole in
  // the buffer is not copied.
  bool carried = false;
  bool readAny = false;
  while (true) {
    if (begin_ < end_) {
      readAny = true;
      const char* start = buffer_.data() + begin_;
      const size_t available = end_ - begin_;
      const void* newline = std::memchr(start, '\n', available);
      const size_t length = newline != nullptr
                                ? static_cast<size_t>(static_cast<const char*>(newline) - start)
                                : available;
      // With "ab\ncd" buffered, this returns "ab" and leaves begin_ at 3; "cd" is then carried,
      // and a read of "e\n" completes "cde".
      if (newline != nullptr && !carried) {
        begin_ += length + 1;
        line = std::string_view(start, length);
        return true;
      }
      try {
        carry_.append(start, length);
      } catch (const std::bad_alloc&) {
        // The line's memory goes back at once; the rest of it is not read.
        std::string().swap(carry_);
        if (newline != nullptr) {
          begin_ += length + 1;
        } else {
          begin_ = end_;
          skipLine();
        }
        throw;
      }
      carried = true;
      if (newline != nullptr) {
        begin_ += length + 1;
        line = carry_;
        return true;
      }
      begin_ = end_;
    }
    const bool filled = !atEnd_ && fill();
    // Bytes carried from before the interrupt go, while those just read start a new line. Doing
    // this before the end check keeps a dropped piece from being returned as the last line.
    if (dropLine_) {
      dropLine_ = false;
      carry_.clear();
      readAny = false;
    }
    if (!filled) {
      atEnd_ = true;
      if (error_ != 0) {
        carry_.clear();
        return false;
      }
      // Input ending without a newline still yields its last piece.
      line = carry_;
      return readAny;
    }
  }
}

bool LineReader::skipLine() {
  while (true) {
    if (begin_ < end_) {
      const char* start = buffer_.data() + begin_;
      const void* newline = std::memchr(start, '\n', end_ - begin_);
      if (newline != nullptr) {
        begin_ += static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
        return true;
      }
      begin_ = end_;
    }
    if (atEnd_ || !fill()) {
      atEnd_ = true;
      return false;
    }
  }
}

bool LineReader::fill() {
  std::cout.flush();
  while (true) {
    ssize_t got = ::read(STDIN_FILENO, buffer_.data(), buffer_.size());
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Standard input left non-blocking by whoever shares it: wait until
      // it has bytes, or its end, again. A signal ends the wait as it ends
      // a read.
      pollfd ready{STDIN_FILENO, POLLIN, 0};
      if (::poll(&ready, 1, -1) >= 0) {
        continue;
      }
    }
    if (got < 0 && errno == EINTR) {
      if (interrupted_ && interrupted_()) {
        dropLine_ = true;
        std::cout.flush();
      }
      continue;
    }
    if (got < 0) {
      error_ = errno;
    }
    return false;
  }
}
