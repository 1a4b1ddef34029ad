#pragma once

// Standard output for tests, benchmarks and fuzz targets: captured into a
// string to be checked, or dropped. Both work on std::cout's buffer, which is
// where everything the library prints goes.
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>

// Accepts and drops every character: output is still formatted, never written.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};

// Sends std::cout into a string from construction to destruction, which puts
// the previous buffer back, also when an exception ends the scope.
class CapturedStdout {
 public:
  CapturedStdout();
  ~CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  // Returns what std::cout received since construction or the last take(),
  // and starts afresh.
  std::string take();

 private:
  std::stringbuf captured_;
  std::streambuf* saved_;
};

// Runs `action` and returns what it wrote to std::cout.
std::string printedBy(const std::function<void()>& action);

// Sends std::cout to a NullBuffer from construction to destruction.
class SilencedStdout {
 public:
  SilencedStdout();
  ~SilencedStdout();
  SilencedStdout(const SilencedStdout&) = delete;
  SilencedStdout& operator=(const SilencedStdout&) = delete;

 private:
  NullBuffer null_;
  std::streambuf* saved_;
};
