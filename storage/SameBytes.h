#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace dbshell {
inline namespace v2 {
namespace internal {

// Whether `a` and `b` hold the same bytes. Meant for the short texts of a
// line's path (words, names, the pieces of a line): a few word compares, the
// last ones overlapping those before, beat a call of memcmp there.
[[gnu::always_inline]] inline bool sameBytes(std::string_view a, std::string_view b) {
  const size_t size = a.size();
  if (size != b.size()) {
    return false;
  }
  const char* const p = a.data();
  const char* const q = b.data();
  const auto same = [p, q]<typename Word>(size_t at, Word word) {
    Word x = word;
    Word y = word;
    std::memcpy(&x, p + at, sizeof x);
    std::memcpy(&y, q + at, sizeof y);
    return x == y;
  };
  if (size >= 8) {
    for (size_t i = 0; i + 8 < size; i += 8) {
      if (!same(i, uint64_t{})) {
        return false;
      }
    }
    return same(size - 8, uint64_t{});
  }
  if (size >= 4) {
    return same(0, uint32_t{}) && same(size - 4, uint32_t{});
  }
  return size == 0 || (p[0] == q[0] && p[size / 2] == q[size / 2] && p[size - 1] == q[size - 1]);
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
