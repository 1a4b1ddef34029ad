/*
 * Redirects std::cout into buffer_ and, at destruction, flushes it before switching back.
 */
#include "shell/OutputBuffer.h"

#include <unistd.h>

#include <iostream>

StdoutBuffer::StdoutBuffer() : buffer_(STDOUT_FILENO), previous_(std::cout.rdbuf(&buffer_)) {}

StdoutBuffer::~StdoutBuffer() {
  std::cout.flush();
  std::cout.rdbuf(previous_);
}
