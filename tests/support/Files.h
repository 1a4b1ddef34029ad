#pragma once

// Files for tests: a scratch working directory, and a file read whole.
#include <filesystem>
#include <string>

// Makes a fresh scratch directory the working directory for its lifetime,
// for the files that SAVE writes; then removes it with what it holds.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The bytes of the file `name`; "" when it cannot be read.
std::string fileText(const std::string& name);
