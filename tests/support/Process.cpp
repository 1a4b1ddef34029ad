/*
 * Reads the status file key by key, skipping the rest of each line until VmSize.
 */
#include "Process.h"

#include <fstream>
#include <string>

size_t virtualKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      size_t kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}
