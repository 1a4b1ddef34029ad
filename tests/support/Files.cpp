/*
 * Creates a uniquely named directory under the system's temporary path, works inside it, and reads
 * files back as raw bytes.
 */
#include "tests/support/Files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <system_error>

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dbshell-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) {
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
}

ScratchDirectory::~ScratchDirectory() {
  // An empty path_ means mkdtemp failed and the working directory never changed, so there is
  // nothing to restore or remove.
  if (!path_.empty()) {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
}

std::string fileText(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
