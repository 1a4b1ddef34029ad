// The one compare of bytes and its prefix and copy rules, byte by byte: a
// compare that skips any byte of any length up to 40 fails here.
#include "storage/SameBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dbshell::internal::copyInSteps;
using dbshell::internal::copyShortBytes;
using dbshell::internal::kCopyStep;
using dbshell::internal::sameBytes;
using dbshell::internal::sharedPrefix;

std::string text(size_t size) {
  std::string made;
  for (size_t i = 0; i < size; ++i) {
    made += static_cast<char>('a' + i % 26);
  }
  return made;
}

TEST(SameBytesTest, EveryByteCounts) {
  for (size_t size = 0; size <= 40; ++size) {
    SCOPED_TRACE(size);
    const std::string a = text(size);
    EXPECT_TRUE(sameBytes(a, std::string(a)));
    for (size_t at = 0; at < size; ++at) {
      std::string b = a;
      b[at] = 'X';
      EXPECT_FALSE(sameBytes(a, b)) << "byte " << at;
      EXPECT_FALSE(sameBytes(b, a)) << "byte " << at;
      EXPECT_EQ(sharedPrefix(a, b), at);
    }
    EXPECT_FALSE(sameBytes(a, a + "a"));
    EXPECT_EQ(sharedPrefix(a, a + "z"), size);
  }
  // The texts of the cache of the last table name: a middle byte, and
  // bytes 8 and 9 of 18.
  EXPECT_FALSE(sameBytes("aXc", "aYc"));
  EXPECT_FALSE(sameBytes("abcdefghXXklmnopqr", "abcdefghYYklmnopqr"));
  EXPECT_FALSE(sameBytes("abcdefghXbklmnopqr", "abcdefghYbklmnopqr"));
  EXPECT_FALSE(sameBytes("abcdefghaXklmnopqr", "abcdefghaYklmnopqr"));
}

// The short copy writes the bytes asked for and no other; the copy in steps
// writes them all, and at most a step's room past them.
TEST(SameBytesTest, CopiesWriteWhatTheyMust) {
  for (size_t size = 0; size <= 40; ++size) {
    SCOPED_TRACE(size);
    const std::string from = text(size) + std::string(kCopyStep, '#');
    std::string to(size + 2 * kCopyStep, '.');
    copyInSteps(to.data(), from.data(), size);
    EXPECT_EQ(to.substr(0, size), from.substr(0, size));
    EXPECT_EQ(to.substr(size + kCopyStep), std::string(kCopyStep, '.'));
    if (size <= 16) {
      std::string exact(size + 2, '.');
      copyShortBytes(exact.data() + 1, from.data(), size);
      EXPECT_EQ(exact, "." + from.substr(0, size) + ".");
    }
  }
}

}  // namespace
