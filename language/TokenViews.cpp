#include "language/TokenViews.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "storage/SameBytes.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace {

constexpr std::string_view kEchoHead = "TokenList: ";

// The bytes a token's copy may write past its end: short tokens are copied
// as one 16-byte move.
constexpr size_t kCopySlack = 16;

// The longest echo of a line of `length` bytes: every byte a token byte and
// at most one token per two bytes, each with its two blanks.
constexpr size_t longestEcho(size_t length) { return kEchoHead.size() + 2 * length + 2; }

// The line is scanned in blocks of 64 bytes, one bit a byte.
constexpr size_t kBlock = 64;

#if defined(__SSE2__)
// Bit i set: byte i of `v` is a token blank.
uint32_t blankBits16(__m128i v) {
  // '\t' to '\r' moved to the five lowest signed bytes, the only ones below
  // -123 after the move.
  const __m128i control = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x80 - '\t')),
                                         _mm_set1_epi8(-128 + ('\r' - '\t' + 1)));
  const __m128i blank = _mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
  return static_cast<uint32_t>(_mm_movemask_epi8(blank));
}
uint32_t blankBits16(const char* bytes) {
  return blankBits16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// Bit i set: byte i of the `count` (at most 15) at `bytes` is a token
// blank. Two loads that may overlap, of 8 or 4 bytes, read exactly the
// range; the bits the second load repeats are the same.
uint32_t blankBitsShort(const char* bytes, size_t count) {
  const auto load = [](const char* p, auto word) {
    std::memcpy(&word, p, sizeof word);
    return word;
  };
  if (count >= 8) {
    const uint32_t bits =
        blankBits16(_mm_set_epi64x(static_cast<int64_t>(load(bytes + count - 8, uint64_t{})),
                                   static_cast<int64_t>(load(bytes, uint64_t{}))));
    return (bits & 0xFFU) | ((bits >> 8) << (count - 8));
  }
  if (count >= 4) {
    const uint32_t bits =
        blankBits16(_mm_set_epi32(0, 0, static_cast<int32_t>(load(bytes + count - 4, uint32_t{})),
                                  static_cast<int32_t>(load(bytes, uint32_t{}))));
    return (bits & 0xFU) | (((bits >> 4) & 0xFU) << (count - 4));
  }
  uint32_t bits = 0;
  for (size_t i = 0; i < count; ++i) {
    bits |= uint32_t{isTokenBlank(bytes[i])} << i;
  }
  return bits;
}
#endif

// Bit i set: byte i of the `count` (at most 64) at `bytes` is a token blank,
// or i >= count. Reads no byte before `first` or past bytes + count: the
// last bytes of a line are read by a load that ends at the line's end, not
// copied to a padded block, whose load would wait on the copy's stores.
uint64_t blankBits(const char* first, const char* bytes, size_t count) {
  uint64_t bits = count < kBlock ? ~uint64_t{0} << count : 0;
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    bits |= uint64_t{blankBits16(bytes + i)} << i;
  }
  if (i < count) {
    if (static_cast<size_t>(bytes - first) + count >= 16) {
      // The 16 bytes that end at the end; the first of them that are
      // already counted are shifted out.
      bits |= uint64_t{blankBits16(bytes + count - 16) >> (16 - (count - i))} << i;
    } else {
      bits |= blankBitsShort(bytes, count);
    }
  }
#else
  for (; i < count; ++i) {
    bits |= uint64_t{isTokenBlank(bytes[i])} << i;
  }
#endif
  return bits;
}

// The number of bits set in `bits`, without a call where the target has no
// instruction for it.
inline unsigned countBits(uint64_t bits) {
#if defined(__POPCNT__)
  return static_cast<unsigned>(__builtin_popcountll(bits));
#else
  bits -= (bits >> 1) & 0x5555555555555555U;
  bits = (bits & 0x3333333333333333U) + ((bits >> 2) & 0x3333333333333333U);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FU;
  return static_cast<unsigned>((bits * 0x0101010101010101U) >> 56);
#endif
}

// Splits `line` into tokens, in order, calling onBlock(total) for each
// 64-byte block with the number of tokens that start in the line up to the
// block's end, before onToken(start, stop) for each token that ends in the
// block or, for the last token, at the line's end.
template <class OnBlock, class OnToken>
void scanTokens(std::string_view line, OnBlock onBlock, OnToken onToken) {
  const char* const begin = line.data();
  // The start of the token that the last block ended in; null if none.
  const char* open = nullptr;
  // Bit 0 set: the byte before the block is a token byte.
  uint64_t carry = 0;
  size_t total = 0;
  for (size_t offset = 0; offset < line.size(); offset += kBlock) {
    const char* const block = begin + offset;
    const uint64_t inToken = ~blankBits(begin, block, std::min(line.size() - offset, kBlock));
    const uint64_t before = (inToken << 1) | carry;
    carry = inToken >> (kBlock - 1);
    uint64_t starts = inToken & ~before;
    uint64_t stops = ~inToken & before;
    total += countBits(starts);
    onBlock(total);
    if (open != nullptr) {
      if (stops == 0) {
        continue;  // A block of token bytes only: the open token goes on.
      }
      onToken(open, block + __builtin_ctzll(stops));
      stops &= stops - 1;
      open = nullptr;
    }
    if (carry != 0) {
      // The block's last token has no stop in it: it stays open.
      const int last = 63 - __builtin_clzll(starts);
      open = block + last;
      starts ^= uint64_t{1} << last;
    }
    // Each start is followed by its token's stop.
    while (starts != 0) {
      onToken(block + __builtin_ctzll(starts), block + __builtin_ctzll(stops));
      starts &= starts - 1;
      stops &= stops - 1;
    }
  }
  if (open != nullptr) {
    onToken(open, begin + line.size());
  }
}

// Splits `line` into `tokens`, each as a view over the line, calling
// onToken(token) for each in order. The views go straight into the
// vector's storage, sized per block to the tokens that start in it.
template <class OnToken>
void splitInto(std::string_view line, TokenViews& tokens, OnToken onToken) {
  // Kept in locals, not read back from the vector: bytes written by onToken
  // could alias it.
  std::string_view* slot = tokens.data();
  scanTokens(
      line,
      [&](size_t total) {
        const auto done = static_cast<size_t>(slot - tokens.data());
        tokens.resize(total);
        slot = tokens.data() + done;
      },
      [&](const char* start, const char* stop) __attribute__((always_inline)) {
        const std::string_view token(start, static_cast<size_t>(stop - start));
        *slot++ = token;
        onToken(token);
      });
  if (line.empty()) {
    tokens.clear();
  }
}

// Writes the echo of `line` at `out`, which has room for
// longestEcho(line.size()) + kCopySlack bytes, splits the line into
// `tokens` and returns where the echo ends.
char* writeEcho(std::string_view line, TokenViews& tokens, char* out) {
  // A token that starts before this place is copied as one 16-byte move
  // that reads nothing past the line; none is in a shorter line.
  const uintptr_t wholeMovesEnd =
      line.size() >= kCopySlack
          ? reinterpret_cast<uintptr_t>(line.data() + (line.size() - kCopySlack)) + 1
          : 0;
  std::memcpy(out, kEchoHead.data(), kEchoHead.size());
  out += kEchoHead.size();
  splitInto(
      line, tokens, [&](std::string_view token) __attribute__((always_inline)) {
        const char* const start = token.data();
        const size_t size = token.size();
        if (size <= kCopySlack && reinterpret_cast<uintptr_t>(start) < wholeMovesEnd) {
          std::memcpy(out, start, kCopySlack);
        } else if (size > kCopySlack) {
          std::memcpy(out, start, size);
        } else {
          copyShortBytes(out, start, size);
        }
        out += size;
        out[0] = ' ';
        out[1] = ' ';
        out += 2;
      });
  *out++ = '\n';
  return out;
}

}  // namespace

void tokenizeViews(std::string_view line, TokenViews& tokens) {
  std::streambuf* const output = std::cout.rdbuf();
  const size_t longest = longestEcho(line.size()) + kCopySlack;
  // The echo goes straight into the output's free room when it fits there
  // whole, else into a small array written in one call; a line too long for
  // either writes token by token.
  if (output != nullptr && PutArea::room(*output) >= longest) {
    char* const start = PutArea::next(*output);
    PutArea::keep(*output, static_cast<size_t>(writeEcho(line, tokens, start) - start));
    return;
  }
  std::array<char, 512> echo;
  if (longest <= echo.size()) {
    const char* const stop = writeEcho(line, tokens, echo.data());
    writeOut(std::string_view(echo.data(), static_cast<size_t>(stop - echo.data())));
    return;
  }
  writeOut(kEchoHead);
  splitInto(line, tokens, [](std::string_view token) {
    writeOut(token);
    writeOut("  ");
  });
  writeOut('\n');
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
