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
// and the sum of a piece's byte values.
struct PlainBlock {
  static void bits(const unsigned char* block, Bits& feeds, Bits& returns) {
    feeds = 0;
    returns = 0;
    for (unsigned i = 0; i < scan_block; ++i) {
      feeds |= static_cast<Bits>(block[i] == line_feed) << i;
      returns |= static_cast<Bits>(block[i] == carriage_return) << i;
    }
  }
  static std::uint32_t sum(const unsigned char* piece, unsigned count) {
    std::uint32_t total = 0;
    for (unsigned i = 0; i < count; ++i) total += piece[i];
    return total;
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
  // Reads up to 15 bytes behind the piece, which stand in the block or the
  // margin behind the buffer.
  static std::uint32_t sum(const unsigned char* piece, unsigned count) {
    alignas(16) static constexpr unsigned char keep[32] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                           255, 255, 255, 255, 255, 255, 255, 255};
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (unsigned at = 0; at < count; at += 16) {
      const unsigned left = count - at < 16 ? count - at : 16;
      const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16 - left));
      const __m128i chunk = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + at)), mask);
      sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, zero));
    }
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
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
  static std::uint32_t sum(const unsigned char* piece, unsigned count) { return Sse2Block::sum(piece, count); }
};
#endif

// Whether each 16-byte lane of the block, and each of the last two lanes of
// the block before, holds an LF. Then every LF of the block has another
// within the 32 bytes before it, so no line that ends in the block is as
// long as a piece of 32 characters or more.
inline bool feeds_in_every_lane(Bits feeds, Bits feeds_before) {
  constexpr Bits lane_ones = 0x0001000100010001;
  constexpr Bits lane_tops = 0x8000800080008000;
  const auto empty_lane = [](Bits bits) { return ((bits - lane_ones) & ~bits & lane_tops) != 0; };
  return !empty_lane(feeds) && !empty_lane(feeds_before >> 32 | ~Bits{0} << 32);
}

// Whether an LF stands among the `span` bytes (1 to 62) before each byte
// of the block: the reach doubles from one byte, then takes the rest.
// Spans of 32 and more, as pieces of word lists are, go by fixed steps.
inline Bits feeds_within(TwoBlocks both, unsigned span) {
  TwoBlocks reach = both << 1;
  unsigned width = 1;
  if (span >= 32) {
    reach |= reach << 1;
    reach |= reach << 2;
    reach |= reach << 4;
    reach |= reach << 8;
    reach |= reach << 16;
    width = 32;
  } else {
    for (; width * 2 <= span; width *= 2) reach |= reach << width;
  }
  reach |= reach << (span - width);
  return static_cast<Bits>(reach >> scan_block);
}

// The scan itself, for each way of finding a block's LF and CR bytes.
template <class Block>
[[gnu::always_inline]] inline void scan_with(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  const unsigned characters = scan.characters_;
  const unsigned room = scan.room_;
  const bool long_pieces = room >= 32;
  Bits feeds_before = scan.feeds_before_;
  Bits returns_before = scan.returns_before_;
  std::uint64_t line_bytes = scan.line_bytes_;
  std::size_t base = scan.next_block_;
  std::uint32_t* const stops = scan.stops_;
  unsigned found = 0;
  const std::uint32_t wanted_sum = scan.character_sum_;
  // A candidate whose characters do not add up to the sum asked for is no
  // candidate: most lines of the right length are turned away here.
  const auto stop_at = [&](std::size_t bit, Bits pair) {
    if (wanted_sum != any_character_sum &&
        Block::sum(bytes + base + bit - pair - characters, characters) != wanted_sum) {
      return;
    }
    stops[found++] = static_cast<std::uint32_t>((base + bit + 1) << 1 | pair);
  };
  while (base < end && found <= LineScan::most_stops - scan_block) {
    const std::size_t valid = end - base < scan_block ? end - base : scan_block;
    Bits feeds;
    Bits returns;
    Block::bits(bytes + base, feeds, returns);
    feeds &= lowest_bits(valid);
    returns &= lowest_bits(valid);
    // The LFs that end a CR LF: the CR is not one of the line's characters.
    const Bits pairs = feeds & shifted(returns, returns_before, 1);
    const TwoBlocks both = static_cast<TwoBlocks>(feeds) << 64 | feeds_before;
    // Lines as long as a piece or longer come in several pieces; where no
    // line ending here can be, a cheap look at the lanes often tells.
    if ((long_pieces && feeds_in_every_lane(feeds, feeds_before)) || (feeds & ~feeds_within(both, room)) == 0) {
      // Every line here is shorter than a piece: a candidate has the LF
      // before it one byte further back than its characters reach (two for
      // a CR LF), and none between.
      Bits ends = feeds & ((~pairs & shifted(feeds, feeds_before, characters + 1)) |
                           (pairs & shifted(feeds, feeds_before, characters + 2)));
      for (; ends != 0; ends &= ends - 1) {
        const auto bit = static_cast<unsigned>(std::countr_zero(ends));
        const Bits pair = pairs >> bit & 1;
        const auto reach = static_cast<unsigned>(characters + pair);
        if ((static_cast<Bits>(both >> (scan_block + bit - reach)) & lowest_bits(reach)) == 0) stop_at(bit, pair);
      }
    } else {
      // Line by line: the last piece of a line holds what is left of it
      // once the pieces before it are taken, however long the line is.
      std::uint64_t start = 0 - line_bytes;  // unsigned: a line begun before the block
      for (Bits left = feeds; left != 0; left &= left - 1) {
        const auto bit = static_cast<unsigned>(std::countr_zero(left));
        const Bits pair = pairs >> bit & 1;
        const std::uint64_t length = bit - pair - start;
        if ((length < room ? length : length % room) == characters) stop_at(bit, pair);
        start = bit + 1;
      }
    }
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
  scan.feeds_before_ = feeds_before;
  scan.returns_before_ = returns_before;
  scan.line_bytes_ = line_bytes;
  scan.next_block_ = base;
  scan.found_ = found;
  scan.taken_ = 0;
}

void scan_plain(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  scan_with<PlainBlock>(scan, bytes, end);
}

#if defined(__x86_64__)
void scan_sse2(LineScan& scan, const unsigned char* bytes, std::size_t end) { scan_with<Sse2Block>(scan, bytes, end); }

// Flattened, so that the scan and its 32-byte loads are compiled for AVX2.
[[gnu::target("avx2"), gnu::flatten]] void scan_avx2(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  scan_with<Avx2Block>(scan, bytes, end);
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

LineScan::LineScan(std::size_t room, std::size_t characters, std::size_t start, std::uint32_t character_sum)
    : room_(static_cast<unsigned>(room)),
      characters_(static_cast<unsigned>(characters)),
      character_sum_(character_sum),
      next_block_(start),
      feeds_before_(Bits{1} << (scan_block - 1)) {}  // as if an LF stood just before the start

std::span<const NamedKernel> line_scan_kernels() { return kernels; }

LineScanKernel line_scan_kernel = fastest_kernel();

}  // namespace zephran::data
