#pragma once

#include <streambuf>

#include "engine/DescriptorBuffer.h"

// Standard output's buffer is the descriptor buffer the file replacement
// writes through too: one write loop for both.
using OutputBuffer = dbshell::internal::DescriptorBuffer;

// Installs an OutputBuffer on standard output as std::cout's stream buffer
// for the lifetime of this object, so that every writer to std::cout, and
// code writing into its stream buffer directly, shares the one buffer in
// order. The owner flushes before it waits for input and at the end of the
// run. On destruction the buffer is flushed and the previous one restored.
class StdoutBuffer {
 public:
  StdoutBuffer();
  ~StdoutBuffer();
  StdoutBuffer(const StdoutBuffer&) = delete;
  StdoutBuffer& operator=(const StdoutBuffer&) = delete;

  OutputBuffer& buffer() { return buffer_; }

 private:
  OutputBuffer buffer_;
  std::streambuf* previous_;
};
