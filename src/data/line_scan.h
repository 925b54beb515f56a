// Finds, in a buffer of text, the lines whose last piece a line read would
// deliver with a given number of characters, without looking at the lines
// one by one. Pure: it reads only the bytes it is given and its own state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zephran::data {

// A scan looks at the bytes in blocks of 64, and may read up to a block
// past the end of what it is given; it never uses those bytes.
inline constexpr std::size_t scan_block = 64;

// What a scan looks for, and where it stands between calls. Lines are read
// in pieces of `room` characters; the scan stops at every line whose last
// piece holds `characters` of them and its LF. CR LF counts as one LF, as
// the text rules read it, also when the pair falls across two buffers.
struct LineScan {
  LineScan(std::size_t room, std::size_t characters, std::size_t start);

  unsigned room;
  unsigned characters;

  // Where the next block starts in the buffer; a line starts at `start`.
  std::size_t next_block;
  // The LF and CR bits of the 64 bytes of the file before next_block.
  std::uint64_t feeds_before;
  std::uint64_t returns_before;
  // Bytes of the current line before next_block, however many.
  std::uint64_t line_bytes = 0;
  // Lines of the block last looked at that are still to be handed out.
  std::uint64_t pending = 0;
  std::uint64_t pending_pairs = 0;
  std::size_t pending_base = 0;
};

// Where a scan stopped. With a candidate, `next` stands behind its LF and
// its characters end at next - 1 - pair (before the CR of a CR LF). With
// none, every byte up to the end was looked at, and the scan goes on with
// the next bytes of the file in a new call, from the start of the buffer.
struct ScanStop {
  std::size_t next;
  bool candidate;
  bool pair;
};

// Looks on from where the scan stands to end, bytes[0..end) holding the
// file's bytes there (and, before the start of a buffer, the 63 bytes of
// the file before it, when a line began there).
using LineScanKernel = ScanStop (*)(LineScan& scan, const unsigned char* bytes, std::size_t end);

struct NamedKernel {
  const char* name;
  LineScanKernel kernel;
  bool runs_here;  // this processor has the instructions it needs
};

// Every kernel built: byte by byte, 16 and 32 bytes at a time.
std::span<const NamedKernel> line_scan_kernels();

// The kernel the text files use: the fastest this processor runs. Tests put
// each of the others in its place.
extern LineScanKernel line_scan_kernel;

}  // namespace zephran::data
