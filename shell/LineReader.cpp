#include "shell/LineReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

bool LineReader::next(std::string& line) {
  line.clear();
  bool readAny = false;
  while (true) {
    if (begin_ < end_) {
      readAny = true;
      const char* start = buffer_.data() + begin_;
      const size_t available = end_ - begin_;
      const void* newline = std::memchr(start, '\n', available);
      if (newline != nullptr) {
        const size_t length = static_cast<size_t>(static_cast<const char*>(newline) - start);
        line.append(start, length);
        begin_ += length + 1;
        return true;
      }
      line.append(start, available);
      begin_ = end_;
    }
    if (atEnd_ || !fill()) {
      atEnd_ = true;
      return readAny;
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
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return false;
  }
}
