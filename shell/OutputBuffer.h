#pragma once

#include <array>
#include <cstddef>
#include <ios>
#include <streambuf>

// An OutputBuffer collects output in a 64 KiB array and writes it to a file
// descriptor with write(2) when the array is full and on sync. A write is
// retried when interrupted and continued after a short write; when the
// descriptor refuses the bytes for good, they are dropped and sync fails.
// The owner flushes before it waits for input and at the end of the run.
class OutputBuffer : public std::streambuf {
 public:
  static constexpr size_t kCapacity = size_t{1} << 16;

  explicit OutputBuffer(int fd);
  // Writes what is still held.
  ~OutputBuffer() override;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes every byte held and empties the array; false when the
  // descriptor took not all of them.
  bool drain();
  // Writes `count` bytes from `data` in full; false on an error.
  bool writeAll(const char* data, size_t count);

  int fd_;
  std::array<char, kCapacity> buffer_;
};

// Installs an OutputBuffer on standard output as std::cout's stream buffer
// for the lifetime of this object, so that every writer to std::cout, and
// code writing into its stream buffer directly, shares the one buffer in
// order. On destruction the buffer is flushed and the previous one restored.
class StdoutBuffer {
 public:
  StdoutBuffer();
  ~StdoutBuffer();
  StdoutBuffer(const StdoutBuffer&) = delete;
  StdoutBuffer& operator=(const StdoutBuffer&) = delete;

 private:
  OutputBuffer buffer_;
  std::streambuf* previous_;
};
