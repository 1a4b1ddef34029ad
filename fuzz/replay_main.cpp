// Runs a fuzz target once over every input file named on the command line,
// or found in a directory named there (dot files skipped), without libFuzzer.
// A crash or sanitizer report fails the run; so do a missing path and an
// empty set of inputs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Input {
  std::string path;
  std::string bytes;
};

bool readFile(const std::filesystem::path& path, std::vector<Input>& inputs) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  inputs.push_back({path.string(), std::string(std::istreambuf_iterator<char>(file), {})});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Everything is read first: the target's set-up changes the working directory.
  std::vector<Input> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.front() != '.') {
          files.push_back(entry.path());
        }
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        if (!readFile(file, inputs)) {
          std::fprintf(stderr, "cannot read %s\n", file.c_str());
          return 2;
        }
      }
    } else if (!readFile(path, inputs)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 2;
  }

  LLVMFuzzerInitialize(&argc, &argv);
  for (const Input& input : inputs) {
    std::fprintf(stderr, "replaying %s\n", input.path.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.bytes.data()),
                           input.bytes.size());
  }
  std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
  return 0;
}
