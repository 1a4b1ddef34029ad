#include "language/TokenViews.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Bit i set: byte i of the 16 at `bytes` is a token blank.
uint32_t blankBits16(const char* bytes) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  // '\t' to '\r' as signed bytes; bytes from 0x80 are negative, so never in range.
  const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1)));
  const __m128i blank = _mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
  return static_cast<uint32_t>(_mm_movemask_epi8(blank));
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
  if (i < count && static_cast<size_t>(bytes - first) + count >= 16) {
    // The 16 bytes that end at the end; the first of them that are already
    // counted are shifted out.
    bits |= uint64_t{blankBits16(bytes + count - 16) >> (16 - (count - i))} << i;
    i = count;
  }
#endif
  for (; i < count; ++i) {
    bits |= uint64_t{isTokenBlank(bytes[i])} << i;
  }
  return bits;
}

// Copies the `size` bytes at `in` to `out`, with two loads and two stores
// that may overlap, no call: the tokens of a line are short. Reads and
// writes nothing outside either range.
// REQUIRES: size <= 16.
inline void copyShort(char* out, const char* in, size_t size) {
  const auto move = [&]<typename Word>(Word) {
    Word head;
    Word tail;
    std::memcpy(&head, in, sizeof head);
    std::memcpy(&tail, in + size - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + size - sizeof tail, &tail, sizeof tail);
  };
  if (size >= 8) {
    move(uint64_t{});
  } else if (size >= 4) {
    move(uint32_t{});
  } else if (size > 0) {
    out[0] = in[0];
    out[size / 2] = in[size / 2];
    out[size - 1] = in[size - 1];
  }
}

// Calls onToken(start, end) for each token of `line`, in order, from one
// place, so that it is inlined.
template <class OnToken>
void scanTokens(std::string_view line, OnToken onToken) {
  const char* const begin = line.data();
  // The start of the token that a block ended in; null between tokens.
  const char* open = nullptr;
  // Whether the byte before the block is a token byte.
  uint64_t carry = 0;
  // A line that ends inside a token, as one whose length is a multiple of
  // 64 can, gets one more block, all blanks past the end, to close it.
  for (size_t offset = 0; offset < line.size() || (offset == line.size() && open != nullptr);
       offset += kBlock) {
    const char* const block = begin + offset;
    const size_t left = line.size() - offset;
    const uint64_t inToken = ~blankBits(begin, block, std::min(left, kBlock));
    const uint64_t before = (inToken << 1) | carry;
    carry = inToken >> (kBlock - 1);
    uint64_t starts = inToken & ~before;
    uint64_t stops = ~inToken & before;
    // Starts and stops alternate, a start first unless a token is open.
    while (true) {
      if (open == nullptr) {
        if (starts == 0) {
          break;
        }
        open = block + __builtin_ctzll(starts);
        starts &= starts - 1;
      } else {
        if (stops == 0) {
          break;
        }
        onToken(open, block + __builtin_ctzll(stops));
        stops &= stops - 1;
        open = nullptr;
      }
    }
  }
}

// Writes the echo of `line` at `out`, which has room for
// longestEcho(line.size()) + kCopySlack bytes, appends its tokens to
// `tokens` and returns where the echo ends.
char* writeEcho(std::string_view line, TokenViews& tokens, char* out) {
  const char* const lineEnd = line.data() + line.size();
  std::memcpy(out, kEchoHead.data(), kEchoHead.size());
  out += kEchoHead.size();
  // The bounds go to `tokens` a few at a time: the bytes written at `out`
  // could alias the vector, a local array they cannot. The array is left
  // uninitialised; only its first `count` entries are read.
  struct Bounds {
    const char* start;
    size_t size;
  };
  std::array<Bounds, 32> found;
  size_t count = 0;
  const auto keepFound = [&tokens, &found, &count] {
    for (size_t i = 0; i < count; ++i) {
      tokens.emplace_back(found[i].start, found[i].size);
    }
    count = 0;
  };
  scanTokens(
      line, [&](const char* start, const char* stop) __attribute__((always_inline)) {
        const auto size = static_cast<size_t>(stop - start);
        if (count == found.size()) {
          keepFound();
        }
        found[count++] = {start, size};
        if (size > kCopySlack) {
          std::memcpy(out, start, size);
        } else if (static_cast<size_t>(lineEnd - start) >= kCopySlack) {
          std::memcpy(out, start, kCopySlack);
        } else {
          copyShort(out, start, size);
        }
        out += size;
        out[0] = ' ';
        out[1] = ' ';
        out += 2;
      });
  keepFound();
  *out++ = '\n';
  return out;
}

}  // namespace

void tokenizeViews(std::string_view line, TokenViews& tokens) {
  tokens.clear();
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
  scanTokens(line, [&tokens](const char* start, const char* stop) {
    const std::string_view token(start, static_cast<size_t>(stop - start));
    tokens.push_back(token);
    writeOut(token);
    writeOut("  ");
  });
  writeOut('\n');
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
