#include "data/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(ZEPHRAN_PLAIN_SCAN)
#include <emmintrin.h>
#endif
// ZEPHRAN_PLAIN_SCAN builds the scan without vector instructions and
// ZEPHRAN_NO_AVX2 without its AVX2 form, so that each can be tested.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(ZEPHRAN_PLAIN_SCAN) && !defined(ZEPHRAN_NO_AVX2)
#include <immintrin.h>
#define ZEPHRAN_WIDE_SCAN
#endif

#include "data/platform_files.h"
#include "data/system_calls.h"

namespace zephran::data {

SystemCalls system_calls = {::read, ::write};

namespace {

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char end_of_text = 0x1A;  // Ctrl-Z
constexpr int read_failed = -2;

// LF and CR are the bytes a line read must look at; a read never leaves a
// 0x1A in the buffer.
bool is_special(unsigned char byte) {
  return byte <= carriage_return && (byte == line_feed || byte == carriage_return);
}

// One bit for each byte of a block of 64, the first byte in the lowest bit.
using Bits = std::uint64_t;
constexpr std::size_t block_size = 64;

// The bits of a block's LF bytes and of its CR bytes, found 16 bytes at a
// time where the processor allows it, else byte by byte.
struct LineEndBits {
  static void of(const unsigned char* block, Bits& feeds, Bits& returns) {
    feeds = 0;
    returns = 0;
#if defined(__SSE2__) && !defined(ZEPHRAN_PLAIN_SCAN)
    const __m128i feed = _mm_set1_epi8(static_cast<char>(line_feed));
    const __m128i back = _mm_set1_epi8(static_cast<char>(carriage_return));
    for (std::size_t i = 0; i < block_size; i += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
      feeds |= static_cast<Bits>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, feed)))) << i;
      returns |= static_cast<Bits>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, back)))) << i;
    }
#else
    for (std::size_t i = 0; i < block_size; ++i) {
      feeds |= static_cast<Bits>(block[i] == line_feed) << i;
      returns |= static_cast<Bits>(block[i] == carriage_return) << i;
    }
#endif
  }
};

#if defined(ZEPHRAN_WIDE_SCAN)
// The same, 32 bytes at a time, for processors with AVX2.
struct WideLineEndBits {
  [[gnu::target("avx2")]] static void of(const unsigned char* block, Bits& feeds, Bits& returns) {
    const __m256i feed = _mm256_set1_epi8(static_cast<char>(line_feed));
    const __m256i back = _mm256_set1_epi8(static_cast<char>(carriage_return));
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    feeds = mask(_mm256_cmpeq_epi8(low, feed)) | mask(_mm256_cmpeq_epi8(high, feed)) << 32;
    returns = mask(_mm256_cmpeq_epi8(low, back)) | mask(_mm256_cmpeq_epi8(high, back)) << 32;
  }

 private:
  [[gnu::target("avx2")]] static Bits mask(__m256i equal) {
    return static_cast<Bits>(static_cast<unsigned>(_mm256_movemask_epi8(equal)));
  }
};
#endif

// A distance back from a byte, as a reach of 2^level bytes and the rest.
struct Span {
  explicit Span(unsigned bytes)
      : level(bytes == 0 ? 0 : static_cast<unsigned>(std::bit_width(bytes)) - 1),
        rest(bytes == 0 ? 0 : bytes - (1u << level)),
        empty(bytes == 0) {}
  unsigned level;
  unsigned rest;
  bool empty;
};

constexpr unsigned widest_level = 5;  // a reach of 32 bytes; spans up to 63

// Bits of this block moved `distance` bytes on, the block before filling in.
Bits shifted(Bits bits, Bits bits_before, unsigned distance) {
  return bits << distance | bits_before >> (block_size - distance);
}

Bits spread(Bits reach, Bits reach_before, const Span& span) {
  if (span.empty) return 0;
  return span.rest == 0 ? reach : reach | shifted(reach, reach_before, span.rest);
}

// For each byte of a block: whether an LF stands among the near bytes before
// it, and among the far bytes, from the LF bits of the block and of the one
// before. The reach doubles from 1 byte to 32, then the rest of a span is
// the same reach moved back.
struct FeedsWithin {
  FeedsWithin(Bits feeds, Bits feeds_before, const Span& near_span, const Span& far_span) {
    Bits reach = feeds << 1 | feeds_before >> (block_size - 1);
    Bits reach_before = feeds_before << 1;  // enough of it for spans up to 63
    Bits near_reach = 0, near_before = 0, far_reach = 0, far_before = 0;
    for (unsigned level = 0;; ++level) {
      if (level == near_span.level) near_reach = reach, near_before = reach_before;
      if (level == far_span.level) far_reach = reach, far_before = reach_before;
      if (level == widest_level) break;
      const unsigned width = 1u << level;
      reach |= shifted(reach, reach_before, width);
      reach_before |= reach_before << width;
    }
    near = spread(near_reach, near_before, near_span);
    far = spread(far_reach, far_before, far_span);
  }
  Bits near;
  Bits far;
};

Bits lowest_bits(std::size_t count) { return count >= block_size ? ~Bits{0} : (Bits{1} << count) - 1; }

// Of the LFs in long_lines, those whose line's last piece, in pieces of
// room characters, holds count with its LF. line_start is where a line
// begun before the block at base starts.
Bits long_lines_of_size(Bits long_lines, Bits feeds, Bits pairs, std::size_t base, std::size_t line_start,
                        std::size_t room, std::size_t count) {
  Bits sized = 0;
  for (Bits left = long_lines; left != 0; left &= left - 1) {
    const auto bit = static_cast<unsigned>(std::countr_zero(left));
    const Bits feeds_earlier = feeds & lowest_bits(bit);
    const std::size_t start =
        feeds_earlier != 0 ? base + block_size - static_cast<std::size_t>(std::countl_zero(feeds_earlier)) : line_start;
    const std::size_t end = base + bit - (pairs >> bit & 1);
    if ((end - start) % room + 1 == count) sized |= Bits{1} << bit;
  }
  return sized;
}

// Hands a piece from outside the buffer to the filter with the margin
// behind it that the filter may read.
bool passes(LineFilter& filter, const char* piece, std::size_t characters) {
  char padded[TextFile::widest_filtered_read + LineFilter::filter_margin] = {};
  std::memcpy(padded, piece, characters);
  return filter.may_match(padded, characters);
}

// Opens name and keeps the descriptor only if it is a regular file, whose
// status then fills status.
int open_regular_file(const char* name, int flags, mode_t mode, struct stat& status) {
  // O_NONBLOCK lets a FIFO fail or open at once instead of waiting for a
  // partner; it changes nothing for a regular file.
#ifdef _WIN32
  (void)mode;
  const int descriptor = flags == O_RDONLY ? platform::open_shared_for_reading(name) : -1;
#else
  const int descriptor = ::open(name, flags | O_NONBLOCK | O_CLOEXEC, mode);
#endif
  if (descriptor < 0) return -1;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

TextFile::~TextFile() { close(); }

bool TextFile::open_for_reading(const char* name) {
  close();
  struct stat status;
  const int descriptor = open_regular_file(name, O_RDONLY, 0, status);
  if (descriptor < 0) return false;
  start(descriptor, Mode::reading);
  return true;
}

void TextFile::write_to(int descriptor) {
  close();
  start(descriptor, Mode::writing);
}

void TextFile::read_from(int descriptor) {
  close();
  start(descriptor, Mode::reading);
}

bool TextFile::is_open() const { return mode_ != Mode::closed; }

void TextFile::start(int descriptor, Mode mode) {
  descriptor_ = descriptor;
  mode_ = mode;
  ended_ = false;
  failed_ = false;
  position_ = 0;
  filled_ = 0;
}

bool TextFile::close() {
  if (mode_ == Mode::closed) return true;
  if (mode_ == Mode::writing) flush();
  const bool closed = ::close(descriptor_) == 0;
  descriptor_ = -1;
  const bool complete = closed && !(mode_ == Mode::writing && failed_);
  mode_ = Mode::closed;
  return complete;
}

// Takes the next block of the file into the buffer; false when there is
// none, at the end of the file or after a read error.
bool TextFile::refill() {
  if (ended_ || failed_) return false;
  ssize_t count;
  do {
    count = system_calls.read(descriptor_, buffer_, capacity);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    failed_ = true;
    return false;
  }
  position_ = 0;
  filled_ = static_cast<std::size_t>(count);
  if (count == 0) ended_ = true;
  // The first 0x1A ends the file: it and what stands behind it never enter.
  if (const void* stop = std::memchr(buffer_, end_of_text, filled_)) {
    filled_ = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - buffer_);
    ended_ = true;
  }
  return filled_ > 0;
}

int TextFile::stop_code() const { return failed_ ? read_failed : end_of_file; }

// The next byte as the text rules deliver it, end_of_file, or read_failed.
int TextFile::next_char() {
  if (position_ == filled_ && !refill()) return stop_code();
  const unsigned char byte = buffer_[position_++];
  if (byte != carriage_return) return byte;
  // The LF of a CR LF may stand in the next block of the file.
  if (position_ == filled_ && !refill()) return failed_ ? read_failed : carriage_return;
  if (buffer_[position_] != line_feed) return carriage_return;
  ++position_;
  return line_feed;
}

// Copies bytes that stand for themselves straight from the buffer, up to
// room of them, stopping before the first that the text rules treat apart.
std::size_t TextFile::take_plain(char* line, std::size_t room) {
  const std::size_t available = filled_ - position_;
  const std::size_t limit = room < available ? room : available;
  const unsigned char* bytes = buffer_ + position_;
  std::size_t taken = 0;
  while (taken < limit && !is_special(bytes[taken])) {
    line[taken] = static_cast<char>(bytes[taken]);
    ++taken;
  }
  position_ += taken;
  return taken;
}

std::size_t TextFile::read_line(char* buffer, std::size_t size) {
  if (mode_ != Mode::reading || size == 0) return 0;
  std::size_t taken = 0;
  while (taken + 1 < size) {
    taken += take_plain(buffer + taken, size - 1 - taken);
    if (taken + 1 == size) break;
    const int next = next_char();
    if (next < 0) {
      if (next == read_failed) taken = 0;  // a line cut short by an error is dropped
      break;
    }
    buffer[taken++] = static_cast<char>(next);
    if (next == line_feed) break;
  }
  buffer[taken] = '\0';
  return taken;
}

std::size_t TextFile::read_line_if(char* buffer, std::size_t size, std::size_t count, LineFilter& filter) {
  if (mode_ != Mode::reading || count == 0 || count >= size || size > widest_filtered_read) return 0;
  for (;;) {
    if (scan_whole_lines(buffer, size - 1, count, filter)) return count;
    // The line that runs on past the buffer: piece by piece, up to its LF.
    const std::size_t taken = read_line(buffer, size);
    if (taken == 0) return 0;
    if (taken == count && buffer[taken - 1] == '\n' && passes(filter, buffer, taken - 1)) return taken;
  }
}

// Looks at every line that starts at position_ and ends in the buffer, 64
// bytes at a time: the bits of its LF and CR bytes show where each line ends
// and how long it is, so that only the lines whose last piece holds count
// characters reach the filter. Stores the first one that passes, like
// read_line, and stands behind it; otherwise stands at the start of the
// line that the buffer ends in.
bool TextFile::scan_whole_lines(char* buffer, std::size_t room, std::size_t count, LineFilter& filter) {
#if defined(ZEPHRAN_WIDE_SCAN)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return scan_whole_lines_wide(buffer, room, count, filter);
#endif
  return scan_lines<LineEndBits>(buffer, room, count, filter);
}

#if defined(ZEPHRAN_WIDE_SCAN)
// Flattened, so that the scan and its 32-byte loads are compiled for AVX2.
[[gnu::target("avx2"), gnu::flatten]] bool TextFile::scan_whole_lines_wide(char* buffer, std::size_t room,
                                                                           std::size_t count, LineFilter& filter) {
  return scan_lines<WideLineEndBits>(buffer, room, count, filter);
}
#endif

template <class BlockBits>
bool TextFile::scan_lines(char* buffer, std::size_t room, std::size_t count, LineFilter& filter) {
  const auto characters = static_cast<unsigned>(count - 1);  // before the LF
  const Span sized_span(characters);
  const Span piece_span(static_cast<unsigned>(room));
  Bits feeds_before = Bits{1} << (block_size - 1);  // the line starts at position_, as after an LF
  Bits returns_before = 0;
  std::size_t line_start = position_;  // behind the last LF seen
  for (std::size_t base = position_; base < filled_; base += block_size) {
    const Bits valid = lowest_bits(filled_ - base);
    Bits feeds;
    Bits returns;
    BlockBits::of(buffer_ + base, feeds, returns);
    feeds &= valid;
    returns &= valid;
    const FeedsWithin within(feeds, feeds_before, sized_span, piece_span);
    // The LFs that end a CR LF pair: the CR is not one of the line's characters.
    const Bits pairs = feeds & shifted(returns, returns_before, 1);
    // An LF alone ends count - 1 characters when the LF before stands
    // count bytes back; a CR LF, when it stands count + 1 bytes back.
    const Bits feed_back = shifted(feeds, feeds_before, characters + 1);
    Bits sized = feeds & ~within.near &
                 ((~pairs & feed_back) | (pairs & ~feed_back & shifted(feeds, feeds_before, characters + 2)));
    // Lines as long as a piece or longer come in several pieces: only their
    // last can match, and its size is worked out one line at a time.
    const Bits long_lines = feeds & ~within.far;
    if (long_lines != 0)
      sized = (sized & ~long_lines) | long_lines_of_size(long_lines, feeds, pairs, base, line_start, room, count);
    for (; sized != 0; sized &= sized - 1) {
      const auto bit = static_cast<unsigned>(std::countr_zero(sized));
      const std::size_t end = base + bit - (pairs >> bit & 1);  // where the line's characters stop
      const char* piece = reinterpret_cast<const char*>(buffer_) + end - characters;
      if (filter.may_match(piece, characters)) {
        std::memcpy(buffer, piece, characters);
        buffer[characters] = '\n';
        buffer[count] = '\0';
        position_ = base + bit + 1;
        return true;
      }
    }
    if (feeds != 0) line_start = base + block_size - static_cast<std::size_t>(std::countl_zero(feeds));
    feeds_before = feeds;
    returns_before = returns;
  }
  position_ = line_start;
  return false;
}

int TextFile::read_char() {
  if (mode_ != Mode::reading) return end_of_file;
  const int next = next_char();
  return next < 0 ? end_of_file : next;
}

void TextFile::write_text(const char* text) {
  if (mode_ != Mode::writing) return;
  for (; *text != '\0'; ++text) {
    const auto byte = static_cast<unsigned char>(*text);
    if (byte == line_feed) put(carriage_return);
    put(byte);
  }
}

void TextFile::put(unsigned char byte) {
  if (filled_ == capacity) flush();
  buffer_[filled_++] = byte;
}

// After a failed write the rest is dropped; close() tells of it.
void TextFile::flush() {
  std::size_t written = 0;
  while (!failed_ && written < filled_) {
    const ssize_t count = system_calls.write(descriptor_, buffer_ + written, filled_ - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count == 0 || errno != EINTR) {
      failed_ = true;
    }
  }
  filled_ = 0;
}

bool file_present(const char* name) {
  struct stat status;
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace zephran::data
