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

// Points std::cout at `buffer` from construction to destruction, which puts
// the previous buffer back, also when an exception ends the scope.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(std::streambuf* buffer);
  ~StdoutRedirect();
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

 private:
  std::streambuf* saved_;
};

// Sends std::cout into a string for its lifetime.
class CapturedStdout {
 public:
  CapturedStdout() : redirect_(&captured_) {}

  // Returns what std::cout received since construction or the last take(),
  // and starts afresh.
  std::string take();

 private:
  std::stringbuf captured_;
  StdoutRedirect redirect_;
};

// Runs `action` and returns what it wrote to std::cout.
std::string printedBy(const std::function<void()>& action);

// Sends std::cout to a NullBuffer for its lifetime.
class SilencedStdout {
 public:
  SilencedStdout() : redirect_(&null_) {}

 private:
  NullBuffer null_;
  StdoutRedirect redirect_;
};

// Where two long texts first differ, "none" when they are equal: a failure
// shows the place and a few bytes from it, not two copies of megabytes.
std::string firstDifference(const std::string& a, const std::string& b);
