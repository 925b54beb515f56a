#include "data/line_scan.h"

#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zephran::data {
namespace {

// One bit for each byte of a block, the first byte in the lowest bit.
using Bits = std::uint64_t;
__extension__ typedef unsigned __int128 TwoBlocks;

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char carriage_return = 0x0D;

// The bits of a block moved `distance` bytes on (0 to 63), the block
// before it filling in from below: one double shift.
inline Bits shifted(Bits bits, Bits before, unsigned distance) {
  return static_cast<Bits>(((static_cast<TwoBlocks>(bits) << 64 | before) << distance) >> 64);
}

inline Bits lowest_bits(std::size_t count) { return count >= scan_block ? ~Bits{0} : (Bits{1} << count) - 1; }

// The LF and CR bits of one block, byte by byte.
struct PlainBlock {
  static void bits(const unsigned char* block, Bits& feeds, Bits& returns) {
    feeds = 0;
    returns = 0;
    for (unsigned i = 0; i < scan_block; ++i) {
      feeds |= static_cast<Bits>(block[i] == line_feed) << i;
      returns |= static_cast<Bits>(block[i] == carriage_return) << i;
    }
  }
};

#if defined(__x86_64__)
// 16 bytes at a time: every x86-64 processor has SSE2.
struct Sse2Block {
  static void bits(const unsigned char* block, Bits& feeds, Bits& returns) {
    const __m128i feed = _mm_set1_epi8(static_cast<char>(line_feed));
    const __m128i back = _mm_set1_epi8(static_cast<char>(carriage_return));
    feeds = 0;
    returns = 0;
    for (unsigned i = 0; i < scan_block; i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
      feeds |= mask(_mm_cmpeq_epi8(chunk, feed)) << i;
      returns |= mask(_mm_cmpeq_epi8(chunk, back)) << i;
    }
  }
  static Bits mask(__m128i equal) { return static_cast<Bits>(static_cast<unsigned>(_mm_movemask_epi8(equal))); }
};

// 32 bytes at a time, where the processor has AVX2.
struct Avx2Block {
  [[gnu::target("avx2")]] static void bits(const unsigned char* block, Bits& feeds, Bits& returns) {
    const __m256i feed = _mm256_set1_epi8(static_cast<char>(line_feed));
    const __m256i back = _mm256_set1_epi8(static_cast<char>(carriage_return));
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    feeds = mask(_mm256_cmpeq_epi8(low, feed)) | mask(_mm256_cmpeq_epi8(high, feed)) << 32;
    returns = mask(_mm256_cmpeq_epi8(low, back)) | mask(_mm256_cmpeq_epi8(high, back)) << 32;
  }
  [[gnu::target("avx2")]] static Bits mask(__m256i equal) {
    return static_cast<Bits>(static_cast<unsigned>(_mm256_movemask_epi8(equal)));
  }
};
#endif

// A span of 1 to 62 bytes back as a reach of 2^level bytes and the rest.
struct Span {
  explicit Span(unsigned bytes)
      : empty(bytes == 0),
        level(empty ? 0 : static_cast<unsigned>(std::bit_width(bytes)) - 1),
        rest(empty ? 0 : bytes - (1u << level)) {}
  bool empty;
  unsigned level;
  unsigned rest;
};

constexpr unsigned levels = 6;  // reaches of 1, 2, 4 ... 32 bytes

// For each byte of a block, whether an LF stands among the bytes before it
// that a span covers. The reach doubles from 1 byte to 32; a span is a
// reach and the same reach moved back by the rest. Spans stay below 64, so
// the block before is all the history that is needed.
class FeedsBefore {
 public:
  FeedsBefore(Bits feeds, Bits feeds_before) {
    reach_[0] = shifted(feeds, feeds_before, 1);
    before_[0] = feeds_before << 1;
    for (unsigned level = 1; level < levels; ++level) {
      const unsigned width = 1u << (level - 1);
      reach_[level] = reach_[level - 1] | shifted(reach_[level - 1], before_[level - 1], width);
      before_[level] = before_[level - 1] | before_[level - 1] << width;
    }
  }
  Bits within(const Span& span) const {
    if (span.empty) return 0;
    const Bits reach = reach_[span.level];
    return span.rest == 0 ? reach : reach | shifted(reach, before_[span.level], span.rest);
  }

 private:
  Bits reach_[levels];
  Bits before_[levels];
};

// Of the LFs in `long_lines`, those whose line's last piece holds the
// characters looked for. line_bytes is how much of a line begun before the
// block stands before it.
Bits long_lines_of_size(Bits long_lines, Bits feeds, Bits pairs, std::uint64_t line_bytes, unsigned room,
                        unsigned characters) {
  Bits sized = 0;
  for (Bits left = long_lines; left != 0; left &= left - 1) {
    const auto bit = static_cast<unsigned>(std::countr_zero(left));
    const Bits earlier = feeds & lowest_bits(bit);
    const std::uint64_t start =
        earlier != 0 ? scan_block - static_cast<unsigned>(std::countl_zero(earlier)) : 0 - line_bytes;
    const std::uint64_t length = bit - (pairs >> bit & 1) - start;  // unsigned, so a start before the block works
    if (length % room == characters) sized |= Bits{1} << bit;
  }
  return sized;
}

// The scan itself, for each way of finding a block's LF and CR bytes.
template <class Block>
[[gnu::always_inline]] inline ScanStop scan_with(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  const Span characters_span(scan.characters);
  const Span piece_span(scan.room);
  const unsigned characters = scan.characters;
  Bits feeds_before = scan.feeds_before;
  Bits returns_before = scan.returns_before;
  std::uint64_t line_bytes = scan.line_bytes;
  std::size_t base = scan.next_block;
  Bits sized = scan.pending;
  Bits pairs = scan.pending_pairs;
  std::size_t sized_base = scan.pending_base;
  while (sized == 0 && base < end) {
    const std::size_t valid = end - base < scan_block ? end - base : scan_block;
    Bits feeds;
    Bits returns;
    Block::bits(bytes + base, feeds, returns);
    feeds &= lowest_bits(valid);
    returns &= lowest_bits(valid);
    // The LFs that end a CR LF: the CR is not one of the line's characters.
    pairs = feeds & shifted(returns, returns_before, 1);
    // A line of the characters looked for: the LF before it stands one
    // byte further back than they reach (two for a CR LF), none between.
    const FeedsBefore before(feeds, feeds_before);
    const Bits none_between = ~before.within(characters_span);
    const Bits feed_at_start = shifted(feeds, feeds_before, characters + 1);
    sized = feeds & none_between &
            ((~pairs & feed_at_start) | (pairs & ~feed_at_start & shifted(feeds, feeds_before, characters + 2)));
    // Lines as long as a piece or longer come in several pieces: only their
    // last can be a candidate, and its size is worked out line by line.
    const Bits long_lines = feeds & ~before.within(piece_span);
    if (long_lines != 0) {
      sized = (sized & ~long_lines) | long_lines_of_size(long_lines, feeds, pairs, line_bytes, scan.room, characters);
    }
    sized_base = base;
    line_bytes = feeds != 0 ? valid - scan_block + static_cast<unsigned>(std::countl_zero(feeds)) : line_bytes + valid;
    if (valid == scan_block) {
      feeds_before = feeds;
      returns_before = returns;
    } else {  // the 64 bytes of the file before the next block, in the next buffer
      feeds_before = shifted(feeds, feeds_before, static_cast<unsigned>(scan_block - valid));
      returns_before = shifted(returns, returns_before, static_cast<unsigned>(scan_block - valid));
    }
    base += valid;
  }
  scan.feeds_before = feeds_before;
  scan.returns_before = returns_before;
  scan.line_bytes = line_bytes;
  if (sized == 0) {
    scan.pending = 0;
    scan.next_block = 0;
    return {end, false, false};
  }
  const auto bit = static_cast<unsigned>(std::countr_zero(sized));
  scan.pending = sized & (sized - 1);
  scan.pending_pairs = pairs;
  scan.pending_base = sized_base;
  scan.next_block = base;
  return {sized_base + bit + 1, true, (pairs >> bit & 1) != 0};
}

ScanStop scan_plain(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  return scan_with<PlainBlock>(scan, bytes, end);
}

#if defined(__x86_64__)
ScanStop scan_sse2(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  return scan_with<Sse2Block>(scan, bytes, end);
}

// Flattened, so that the scan and its 32-byte loads are compiled for AVX2.
[[gnu::target("avx2"), gnu::flatten]] ScanStop scan_avx2(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  return scan_with<Avx2Block>(scan, bytes, end);
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const NamedKernel kernels[] = {
    {"plain", scan_plain, true},
    {"sse2", scan_sse2, true},
    {"avx2", scan_avx2, has_avx2()},
};
#else
const NamedKernel kernels[] = {{"plain", scan_plain, true}};
#endif

LineScanKernel fastest_kernel() {
  LineScanKernel fastest = kernels[0].kernel;
  for (const NamedKernel& kernel : kernels) {
    if (kernel.runs_here) fastest = kernel.kernel;
  }
  return fastest;
}

}  // namespace

LineScan::LineScan(std::size_t room, std::size_t characters, std::size_t start)
    : room(static_cast<unsigned>(room)),
      characters(static_cast<unsigned>(characters)),
      next_block(start),
      feeds_before(Bits{1} << (scan_block - 1)),  // as if an LF stood just before the start
      returns_before(0) {}

std::span<const NamedKernel> line_scan_kernels() { return kernels; }

LineScanKernel line_scan_kernel = fastest_kernel();

}  // namespace zephran::data
