#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dbshell {
inline namespace v2 {
namespace internal {

// The one compare of bytes, with its prefix and copy rules beside it,
// inline, for the hot paths of a line: tokens against the grammar's words,
// cells against a value, table names, the pieces of the log's lines.

// Whether `a` and `b` hold the same bytes. Meant for the short texts of a
// line's path (words, names, the pieces of a line): a few word compares, the
// last ones overlapping those before, beat a call of memcmp there. The
// steps follow the size of `b`, the text looked for: a word of the grammar,
// whose size is known when compiling, folds to its one or two loads, and a
// value compared with every cell of a column picks its steps once, outside
// the loop over the cells.
[[gnu::always_inline]] inline bool sameBytes(std::string_view a, std::string_view b) {
  const size_t size = b.size();
  if (size != a.size()) {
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
  // The first and the last byte first: most texts that differ differ in one
  // of them. Three bytes or fewer are whole with the middle one.
  return size == 0 || (p[0] == q[0] && p[size - 1] == q[size - 1] && p[size / 2] == q[size / 2]);
}

// The length of the prefix that `a` and `b` share, compared eight bytes at a
// time while both have them.
inline size_t sharedPrefix(std::string_view a, std::string_view b) {
  const size_t limit = std::min(a.size(), b.size());
  size_t i = 0;
  while (i + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      break;
    }
    i += 8;
  }
  while (i < limit && a[i] == b[i]) {
    ++i;
  }
  return i;
}

// Copies the first and the last `kStep` bytes of `count` from `from` to
// `to`, both read before either is written.
// REQUIRES: kStep <= count <= 2 * kStep.
template <size_t kStep>
inline void moveEnds(char* to, const char* from, size_t count) {
  char head[kStep];
  char tail[kStep];
  std::memcpy(head, from, kStep);
  std::memcpy(tail, from + count - kStep, kStep);
  std::memcpy(to, head, kStep);
  std::memcpy(to + count - kStep, tail, kStep);
}

// Copies `count` bytes from `from` to `to`, which do not overlap, in two
// fixed-size moves that may overlap each other, with no call of memcpy; every
// byte is read before any is written, and no byte outside the two ranges is
// touched. Meant, as sameBytes, for short texts.
// REQUIRES: count <= 16.
inline void copyShortBytes(char* to, const char* from, size_t count) {
  if (count >= 8) {
    moveEnds<8>(to, from, count);
  } else if (count >= 4) {
    moveEnds<4>(to, from, count);
  } else if (count > 0) {
    // One to three bytes: the first, the middle and the last.
    const char first = from[0];
    const char middle = from[count / 2];
    const char last = from[count - 1];
    to[0] = first;
    to[count / 2] = middle;
    to[count - 1] = last;
  }
}

// The step of copyInSteps.
constexpr size_t kCopyStep = 16;
// Copies at least `count` bytes in steps of kCopyStep: writes up to
// kCopyStep - 1 bytes past to + count and reads as many past from + count,
// for buffers with that room past their contents. Short lines are copied
// so in a few fixed-size moves, not a call of memcpy each.
inline void copyInSteps(char* to, const char* from, size_t count) {
  for (size_t i = 0; i < count; i += kCopyStep) {
    std::memcpy(to + i, from + i, kCopyStep);
  }
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
