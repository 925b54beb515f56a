#include "data/line_scan.h"

#include <bit>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zephran::data {
namespace {

// One bit for each byte of a block, the first byte in the lowest bit.
using Bits = std::uint64_t;

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char carriage_return = 0x0D;

inline Bits lowest_bits(std::size_t count) { return count >= scan_block ? ~Bits{0} : (Bits{1} << count) - 1; }

// What a kernel learns of one block: a bit for each of its bytes.
struct BlockBits {
  Bits feeds;    // LF
  Bits outside;  // not in the set
};

// Byte by byte.
struct PlainBlock {
  template <bool>
  static BlockBits bits(const unsigned char* block, const CharacterSet& allowed) {
    BlockBits found = {0, 0};
    for (unsigned i = 0; i < scan_block; ++i) {
      found.feeds |= static_cast<Bits>(block[i] == line_feed) << i;
      found.outside |= static_cast<Bits>(!allowed.holds(block[i])) << i;
    }
    return found;
  }
  static std::uint32_t sum(const unsigned char* piece, unsigned count) {
    std::uint32_t total = 0;
    for (unsigned i = 0; i < count; ++i) total += piece[i];
    return total;
  }
};

#if defined(__x86_64__)
// Bit i & 7 in byte i: which bit of a set's row a high nibble picks.
alignas(16) constexpr unsigned char nibble_bits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

// 16 bytes at a time, with the table look-ups of SSSE3, which every x86-64
// processor of the last fifteen years has.
struct Ssse3Block {
  template <bool high>
  [[gnu::target("ssse3")]] static BlockBits bits(const unsigned char* block, const CharacterSet& allowed) {
    const __m128i feed = _mm_set1_epi8(static_cast<char>(line_feed));
    const __m128i low_row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(allowed.rows[0]));
    const __m128i high_row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(allowed.rows[1]));
    const __m128i row_bits = _mm_load_si128(reinterpret_cast<const __m128i*>(nibble_bits));
    const __m128i top = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i nibble = _mm_set1_epi8(0x0f);
    BlockBits found = {0, 0};
    for (unsigned i = 0; i < scan_block; i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
      found.feeds |= mask(_mm_cmpeq_epi8(chunk, feed)) << i;
      // A look-up gives 0 where the index's top bit is set: each row
      // answers for its own half of the byte values.
      __m128i row = _mm_shuffle_epi8(low_row, chunk);
      if constexpr (high) row = _mm_or_si128(row, _mm_shuffle_epi8(high_row, _mm_xor_si128(chunk, top)));
      const __m128i bit = _mm_shuffle_epi8(row_bits, _mm_and_si128(_mm_srli_epi16(chunk, 4), nibble));
      found.outside |= mask(_mm_cmpeq_epi8(_mm_and_si128(row, bit), _mm_setzero_si128())) << i;
    }
    return found;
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
  template <bool high>
  [[gnu::target("avx2")]] static BlockBits bits(const unsigned char* block, const CharacterSet& allowed) {
    const __m256i feed = _mm256_set1_epi8(static_cast<char>(line_feed));
    const __m256i low_row =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(allowed.rows[0])));
    const __m256i high_row =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(allowed.rows[1])));
    const __m256i row_bits = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(nibble_bits)));
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    BlockBits found = {0, 0};
    for (unsigned i = 0; i < scan_block; i += 32) {
      const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + i));
      found.feeds |= mask(_mm256_cmpeq_epi8(chunk, feed)) << i;
      __m256i row = _mm256_shuffle_epi8(low_row, chunk);
      if constexpr (high) row = _mm256_or_si256(row, _mm256_shuffle_epi8(high_row, _mm256_xor_si256(chunk, top)));
      const __m256i bit = _mm256_shuffle_epi8(row_bits, _mm256_and_si256(_mm256_srli_epi16(chunk, 4), nibble));
      found.outside |= mask(_mm256_cmpeq_epi8(_mm256_and_si256(row, bit), _mm256_setzero_si256())) << i;
    }
    return found;
  }
  [[gnu::target("avx2")]] static Bits mask(__m256i equal) {
    return static_cast<Bits>(static_cast<unsigned>(_mm256_movemask_epi8(equal)));
  }
  static std::uint32_t sum(const unsigned char* piece, unsigned count) { return Ssse3Block::sum(piece, count); }
};
#endif

// How the reach from each byte over the `span` bytes before it (1 to 62)
// is taken: it doubles from one byte `doublings` times, then takes the
// `rest`.
struct Reach {
  explicit Reach(unsigned span) {
    for (unsigned width = 2; width <= span; width *= 2) ++doublings;
    rest = span == 0 ? 0 : span - (1u << doublings);
  }
  unsigned doublings = 0;
  unsigned rest = 0;
};

// How many bytes of a run stand at the end of the `valid` bytes of a block,
// given the bits that end it and how many stood before the block.
// Without a branch: countl_zero(0) is 64.
[[gnu::always_inline]] inline std::uint64_t run_after(Bits breaks, std::uint64_t before, std::size_t valid) {
  return (breaks != 0 ? 0 : before) + valid - scan_block + static_cast<unsigned>(std::countl_zero(breaks));
}

// The scan itself, for each way of finding a block's bytes and each number
// of doublings its reach takes.
template <class Block, int doublings, bool high>
[[gnu::always_inline]] inline void scan_with(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  const unsigned characters = scan.characters_;
  const unsigned room = scan.room_;
  const CharacterSet allowed = scan.allowed_;
  const unsigned rest = Reach(characters).rest;
  Bits return_before = scan.return_before_;
  Bits spoiled_before = scan.spoiled_before_;
  std::uint64_t clean_before = scan.clean_before_;
  std::uint64_t line_bytes = scan.line_bytes_;
  std::size_t base = scan.next_block_;
  std::uint32_t* const stops = scan.stops_;
  unsigned found = 0;
  const std::uint32_t wanted_sum = scan.character_sum_;
  // A candidate whose characters do not add up to the sum asked for is no
  // candidate: most lines that pass the set are turned away here.
  const auto stop_at = [&](std::size_t bit, Bits pair) {
    if (wanted_sum != any_character_sum &&
        Block::sum(bytes + base + bit - pair - characters, characters) != wanted_sum) {
      return;
    }
    stops[found++] = static_cast<std::uint32_t>((base + bit + 1) << 1 | pair);
  };
  // Only the last block of a buffer holds fewer than 64 bytes of it.
  const auto look_at_block = [&](std::size_t valid) __attribute__((always_inline)) {
    const BlockBits block = Block::template bits<high>(bytes + base, allowed);
    const Bits in_file = lowest_bits(valid);
    const Bits feeds = block.feeds & in_file;
    const Bits outside = block.outside & in_file;
    // Whatever its length, a line's last piece is the `characters` bytes
    // before its line end; where one of them is outside the set (an LF
    // is), no piece ending there can be a candidate. In a word list few
    // line ends are left, and only at those is the line measured.
    Bits spoiled = 0;
    if constexpr (doublings >= 0) {
      spoiled = outside << 1;
      for (unsigned width = 1; width < 1u << doublings; width *= 2) spoiled |= spoiled << width;
      spoiled |= spoiled << rest;
      // The last outside byte before the block reaches into it.
      const unsigned reach_in =
          characters - static_cast<unsigned>(clean_before < characters ? clean_before : characters);
      spoiled |= (Bits{1} << reach_in) - 1;  // reach_in < 64
    }
    // A line end of either kind: an LF alone, or the LF of a CR LF, whose
    // CR is no character, so that the characters end a byte earlier.
    const Bits spoiled_before_return = spoiled << 1 | spoiled_before;
    const Bits ends = feeds & ~(spoiled & spoiled_before_return);
    for (Bits left = ends; left != 0; left &= left - 1) {
      const auto bit = static_cast<unsigned>(std::countr_zero(left));
      const Bits pair = bit != 0 ? bytes[base + bit - 1] == carriage_return : return_before;
      if (((pair != 0 ? spoiled_before_return : spoiled) >> bit & 1) != 0) continue;
      // The line begins behind the LF before it, in this block or before.
      const Bits earlier = feeds & lowest_bits(bit);
      const std::uint64_t start =
          earlier != 0 ? scan_block - static_cast<unsigned>(std::countl_zero(earlier)) : 0 - line_bytes;
      const std::uint64_t length = bit - pair - start;
      if ((length < room ? length : length % room) == characters) stop_at(bit, pair);
    }
    // What the next block needs of this one, however many bytes it held.
    const auto last = static_cast<unsigned>(valid - 1);
    return_before = bytes[base + last] == carriage_return;
    spoiled_before = spoiled >> last & 1;
    clean_before = run_after(outside, clean_before, valid);
    line_bytes = run_after(feeds, line_bytes, valid);
    base += valid;
  };
  while (end - base >= scan_block && found <= LineScan::most_stops - scan_block) look_at_block(scan_block);
  if (base < end && found <= LineScan::most_stops - scan_block) look_at_block(end - base);
  scan.return_before_ = return_before;
  scan.spoiled_before_ = spoiled_before;
  scan.clean_before_ = clean_before;
  scan.line_bytes_ = line_bytes;
  scan.next_block_ = base;
  scan.found_ = found;
  scan.taken_ = 0;
}

// One scan for each number of doublings, so that each reach is unrolled,
// and for sets with and without bytes from 0x80 up, so that a block looks
// them up only where the set has them. A scan for no characters stops at
// every line end.
template <class Block, bool high>
[[gnu::always_inline]] inline void scan_by_reach(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  if (scan.characters_ == 0) return scan_with<Block, -1, high>(scan, bytes, end);
  switch (Reach(scan.characters_).doublings) {
    case 0:
      return scan_with<Block, 0, high>(scan, bytes, end);
    case 1:
      return scan_with<Block, 1, high>(scan, bytes, end);
    case 2:
      return scan_with<Block, 2, high>(scan, bytes, end);
    case 3:
      return scan_with<Block, 3, high>(scan, bytes, end);
    case 4:
      return scan_with<Block, 4, high>(scan, bytes, end);
    default:
      return scan_with<Block, 5, high>(scan, bytes, end);
  }
}

template <class Block>
[[gnu::always_inline]] inline void scan_by_set(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  if (scan.allowed_.has_high) return scan_by_reach<Block, true>(scan, bytes, end);
  scan_by_reach<Block, false>(scan, bytes, end);
}

void scan_plain(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  scan_by_set<PlainBlock>(scan, bytes, end);
}

#if defined(__x86_64__)
[[gnu::target("ssse3"), gnu::flatten]] void scan_ssse3(LineScan& scan, const unsigned char* bytes, std::size_t end) {
  scan_by_set<Ssse3Block>(scan, bytes, end);
}

// Flattened, so that the scan and its 32-byte loads are compiled for AVX2,
// and for the bit instructions that every processor with AVX2 has.
[[gnu::target("avx2,bmi,bmi2,lzcnt"), gnu::flatten]] void scan_avx2(LineScan& scan, const unsigned char* bytes,
                                                                    std::size_t end) {
  scan_by_set<Avx2Block>(scan, bytes, end);
}

// The processor's features are known only once __builtin_cpu_init has run.
bool has_ssse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

// LZCNT is asked of the processor itself: not every compiler's
// __builtin_cpu_supports knows its name.
bool has_lzcnt() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && has_lzcnt();
}

const NamedKernel kernels[] = {
    {"plain", scan_plain, true},
    {"ssse3", scan_ssse3, has_ssse3()},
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

const CharacterSet& CharacterSet::every() {
  static const CharacterSet all = [] {
    CharacterSet set;
    for (unsigned byte = 0; byte < 256; ++byte) set.add(static_cast<unsigned char>(byte));
    return set;
  }();
  return all;
}

void CharacterSet::add(unsigned char byte) {
  if (byte == line_feed) return;
  rows[byte >> 7][byte & 15] |= static_cast<unsigned char>(1u << (byte >> 4 & 7));
  has_high = has_high || byte >= 0x80;
}

LineScan::LineScan(std::size_t room, std::size_t characters, std::size_t start, std::uint32_t character_sum,
                   const CharacterSet& allowed)
    : room_(static_cast<unsigned>(room)),
      characters_(static_cast<unsigned>(characters)),
      character_sum_(character_sum),
      allowed_(allowed),
      next_block_(start) {}

std::span<const NamedKernel> line_scan_kernels() { return kernels; }

LineScanKernel line_scan_kernel = fastest_kernel();

}  // namespace zephran::data
