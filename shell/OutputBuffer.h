#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <ios>
#include <streambuf>

// An OutputBuffer collects output in a 64 KiB array and writes it to a file
// descriptor with write(2) when the array is full and on sync. A write is
// retried when interrupted and continued after a short write; when the
// descriptor refuses the bytes for good, they are dropped, sync fails and
// error() keeps the reason. While an interrupt flag it watches is set, what
// is held and what comes after is dropped instead of written, a blocked write
// included, until resume(). The owner flushes before it waits for input and
// at the end of the run.
class OutputBuffer : public std::streambuf {
 public:
  static constexpr size_t kCapacity = size_t{1} << 16;

  explicit OutputBuffer(int fd);
  // Writes what is still held.
  ~OutputBuffer() override;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // The errno of the first write that failed for good; 0 while none has.
  int error() const { return error_; }
  // Watches `flag`, which a signal handler sets; null watches none. Once it
  // is seen set, output is dropped: a write that the signal interrupted is
  // not taken up again.
  void watchInterrupt(const volatile std::sig_atomic_t* flag) { interrupt_ = flag; }
  // Whether output has been dropped since the flag was seen set.
  bool dropping() const { return dropping_; }
  // Drops what is held and writes again from now on.
  void resume();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes every byte held and empties the array; false when the
  // descriptor took not all of them.
  bool drain();
  // Writes `count` bytes from `data` in full, or drops what is left of
  // them once the interrupt flag is set; false on an error.
  bool writeAll(const char* data, size_t count);
  bool interrupted();

  int fd_;
  int error_ = 0;
  const volatile std::sig_atomic_t* interrupt_ = nullptr;
  bool dropping_ = false;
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

  OutputBuffer& buffer() { return buffer_; }

 private:
  OutputBuffer buffer_;
  std::streambuf* previous_;
};
