// Any file, read in any sizes, perhaps ending in a read error, comes out
// of a TextFile under the text rules: line by line and character by
// character, nothing stored past the caller's buffer; and the lines the
// search asks for, of one length and passed by a filter, are exactly those
// of the line by line reading, none passed over, with every line scan
// kernel. And any text written, in writes of any size, perhaps on a full
// disk, goes out with LF as CR LF and nothing else changed.
//
// The bytes travel through the system-call seam; the files opened are real
// but empty, so the run touches the disk only to open them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/line_scan.h"
#include "data/results_file.h"
#include "data/system_calls.h"
#include "data/textfile.h"
#include "fuzz_input.h"

namespace zephran::fuzzing {
namespace {

constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char end_of_text = '\x1a';

// A scratch folder with the two files the target opens, removed at exit.
struct Scratch {
  std::string folder;
  std::string list;
  std::string results;

  Scratch() {
    char pattern[] = "/tmp/zephran-fuzz-XXXXXX";
    folder = mkdtemp(pattern);
    list = folder + "/list";
    results = folder + "/output";
    close(creat(list.c_str(), 0600));
  }
  ~Scratch() {
    unlink(list.c_str());
    unlink(results.c_str());
    rmdir(folder.c_str());
  }
};

const Scratch& scratch() {
  static const Scratch made;
  return made;
}

// What the seam's read hands out: the file in pieces of the scheduled
// sizes, now and then an interruption, and after `readable` bytes either
// the end of the file or, if `fails`, an error.
struct ReadPlan {
  std::string file;
  std::size_t readable = 0;
  bool fails = false;
  std::vector<std::size_t> sizes;  // each at least 1
  bool interrupts = false;
  std::size_t delivered = 0;
  std::size_t reads = 0;
};
ReadPlan read_plan;

ssize_t planned_read(int, void* bytes, std::size_t count) {
  ReadPlan& plan = read_plan;
  const std::size_t turn = plan.reads++;
  if (plan.interrupts && turn % 3 == 1) {
    errno = EINTR;
    return -1;
  }
  if (plan.delivered == plan.readable) {
    if (!plan.fails) return 0;
    errno = EIO;
    return -1;
  }
  std::size_t size = plan.sizes[turn % plan.sizes.size()];
  size = std::min({size, count, plan.readable - plan.delivered});
  std::memcpy(bytes, plan.file.data() + plan.delivered, size);
  plan.delivered += size;
  return static_cast<ssize_t>(size);
}

// The text rules applied to what could be read: the characters delivered,
// and whether the stream ends in an error. A CR that is the last byte
// before an error is not delivered: its LF might have come next.
struct Delivered {
  std::string characters;
  bool ends_in_error = false;
};

Delivered apply_text_rules(const ReadPlan& plan) {
  Delivered out;
  const std::string& file = plan.file;
  for (std::size_t i = 0; i < plan.readable; ++i) {
    if (file[i] == end_of_text) return out;  // ended before any error is met
    if (file[i] != carriage_return) {
      out.characters += file[i];
    } else if (i + 1 < plan.readable) {
      out.characters += file[i + 1] == line_feed ? file[i++ + 1] : carriage_return;
    } else if (!plan.fails) {
      out.characters += carriage_return;
    }
  }
  out.ends_in_error = plan.fails;
  return out;
}

// Reads the characters as read_line and read_char must deliver them.
class ExpectedReader {
 public:
  explicit ExpectedReader(Delivered delivered) : delivered_(std::move(delivered)) {}

  // A piece of at most size - 1 characters up to its LF; the piece cut
  // short by an error is dropped, and nothing follows it.
  std::string line(std::size_t size) {
    const std::string& text = delivered_.characters;
    if (size <= 1) return {};
    std::size_t end = at_;
    while (end < text.size() && end - at_ < size - 1 && text[end] != line_feed) ++end;
    const bool ends_in_line_feed = end < text.size() && end - at_ < size - 1;
    if (ends_in_line_feed) ++end;
    // A full piece is delivered without reading on, so an error behind it cannot drop it.
    const bool whole = ends_in_line_feed || end - at_ == size - 1;
    std::string piece = text.substr(at_, end - at_);
    at_ = end;
    if (!whole && delivered_.ends_in_error) return {};
    return piece;
  }

  int character() {
    const std::string& text = delivered_.characters;
    if (at_ == text.size()) return data::end_of_file;
    return static_cast<unsigned char>(text[at_++]);
  }

 private:
  Delivered delivered_;
  std::size_t at_ = 0;
};

// The seam's plan from the input, reads of 1 to largest_read bytes; the
// file is the rest of the input.
void take_read_plan(FuzzInput& input, std::size_t largest_read) {
  ReadPlan& plan = read_plan;
  plan = ReadPlan{};
  plan.fails = input.chance();
  plan.interrupts = input.chance();
  const std::size_t readable_choice = input.number(0, 0xffff);
  for (std::size_t count = input.number(1, 4); plan.sizes.size() < count;) {
    plan.sizes.push_back(input.number(1, largest_read));
  }
  plan.file = input.rest();
  plan.readable = plan.fails ? readable_choice % (plan.file.size() + 1) : plan.file.size();
}

// A TextFile holds a large buffer: one, kept for the whole run.
data::TextFile& text_file() {
  static auto file = std::make_unique<data::TextFile>();
  return *file;
}

void check_reading(FuzzInput& input) {
  const std::size_t line_size = input.chance() ? 40 : input.number(1, 64);
  const bool mixed = input.chance();  // lines and single characters in turn
  take_read_plan(input, 70);

  data::system_calls.read = planned_read;
  data::TextFile& file = text_file();
  check(file.open_for_reading(scratch().list.c_str()), "an empty regular file opens");
  ExpectedReader expected(apply_text_rules(read_plan));
  // Exactly the caller's size, so that a byte stored past it is caught.
  const auto buffer = std::make_unique<char[]>(line_size);
  if (line_size == 1) {
    // Room for the zero byte alone: no line, and nothing taken from the file.
    check(file.read_line(buffer.get(), line_size) == 0 && buffer[0] == '\0', "a 1-byte buffer gets only a zero byte");
  }
  for (std::size_t turn = 0;; ++turn) {
    if (line_size == 1 || (mixed && turn % 2 == 1)) {
      const int next = file.read_char();
      check(next == expected.character(), "read_char delivers the next character under the text rules");
      if (next == data::end_of_file) break;
      continue;
    }
    const std::size_t count = file.read_line(buffer.get(), line_size);
    const std::string piece = expected.line(line_size);
    check(count == piece.size(), "read_line takes the next piece, at most size - 1 characters up to an LF");
    if (count == 0) break;
    check(std::memcmp(buffer.get(), piece.data(), count) == 0, "read_line stores the piece's characters");
    check(buffer[count] == '\0', "a zero byte follows the piece");
  }
  check(file.read_line(buffer.get(), line_size) == 0, "after the last line there is none");
  check(file.read_char() == data::end_of_file, "after the end every read is at the end");
  file.close();
  data::system_calls.read = ::read;
}

volatile unsigned char margin_seen;  // so that reading the margin is not left out

// Lets through the lines whose byte sum leaves no remainder, reading the
// margin behind them as a wide filter may.
class SumFilter final : public data::LineFilter {
 public:
  explicit SumFilter(unsigned modulus) : modulus_(modulus) {}
  bool may_match(const char* characters, std::size_t count) override {
    unsigned char seen = 0;
    for (std::size_t i = 0; i < count + filter_margin; ++i) seen ^= static_cast<unsigned char>(characters[i]);
    margin_seen = seen;
    return passes(std::string(characters, count));
  }
  bool passes(const std::string& characters) const {
    unsigned sum = 0;
    for (const char c : characters) sum += static_cast<unsigned char>(c);
    return sum % modulus_ == 0;
  }

 private:
  unsigned modulus_;
};

// The next piece read_line_if must deliver: count characters with its LF,
// passed by the filter. Empty when none is left.
std::string next_wanted(ExpectedReader& expected, std::size_t size, std::size_t count, const SumFilter& filter) {
  for (;;) {
    const std::string piece = expected.line(size);
    if (piece.empty()) return piece;
    if (piece.size() == count && piece.back() == line_feed && filter.passes(piece.substr(0, count - 1))) return piece;
  }
}

void check_filtered(FuzzInput& input) {
  const std::size_t line_size = input.chance() ? 40 : input.number(2, data::TextFile::widest_filtered_read);
  const std::size_t count = input.number(1, line_size - 1);
  SumFilter filter(static_cast<unsigned>(input.number(1, 4)));
  const bool mixed = input.chance();  // plain line reads in between
  take_read_plan(input, 200);

  data::system_calls.read = planned_read;
  data::TextFile& file = text_file();
  check(file.open_for_reading(scratch().list.c_str()), "an empty regular file opens");
  ExpectedReader expected(apply_text_rules(read_plan));
  const auto buffer = std::make_unique<char[]>(line_size);
  for (std::size_t turn = 0;; ++turn) {
    if (mixed && turn % 3 == 2) {
      const std::size_t got = file.read_line(buffer.get(), line_size);
      const std::string piece = expected.line(line_size);
      check(got == piece.size(), "read_line between filtered reads");
      if (got == 0) break;
      check(std::memcmp(buffer.get(), piece.data(), got) == 0, "read_line stores the piece");
      continue;
    }
    const std::string piece = next_wanted(expected, line_size, count, filter);
    const std::size_t got = file.read_line_if(buffer.get(), line_size, count, filter);
    check(got == piece.size(), "read_line_if gives the next piece of count characters that passes");
    if (got == 0) break;
    check(std::memcmp(buffer.get(), piece.data(), got) == 0 && buffer[got] == '\0', "read_line_if stores it");
  }
  file.close();
  data::system_calls.read = ::read;
}

// The same filtered reads with each line scan kernel this processor runs.
void check_filtered_with_every_kernel(const FuzzInput& input) {
  const data::LineScanKernel in_use = data::line_scan_kernel;
  for (const data::NamedKernel& kernel : data::line_scan_kernels()) {
    if (!kernel.runs_here) continue;
    data::line_scan_kernel = kernel.kernel;
    FuzzInput same = input;
    check_filtered(same);
  }
  data::line_scan_kernel = in_use;
}

// What the seam's write keeps: writes cut to `most` bytes, and after
// `room` bytes in all a full disk.
struct WritePlan {
  std::string written;
  std::size_t most = 1;
  std::size_t room = 0;
};
WritePlan write_plan;

ssize_t planned_write(int, const void* bytes, std::size_t count) {
  WritePlan& plan = write_plan;
  const std::size_t size = std::min({count, plan.most, plan.room - plan.written.size()});
  if (size == 0) {
    errno = ENOSPC;
    return -1;
  }
  plan.written.append(static_cast<const char*>(bytes), size);
  return static_cast<ssize_t>(size);
}

void check_writing(FuzzInput& input) {
  WritePlan& plan = write_plan;
  plan = WritePlan{};
  plan.most = input.number(1, 0x1ffff);
  const bool disk_fills = input.chance();
  const std::size_t room = input.number(0, 0xffff);
  const std::string text = input.rest();

  std::string expected;  // the zero bytes between texts are never written
  for (const char c : text) {
    if (c == line_feed) expected += carriage_return;
    if (c != '\0') expected += c;
  }
  plan.room = disk_fills ? std::min(room, expected.size()) : SIZE_MAX;

  data::system_calls.write = planned_write;
  data::TextFile& file = text_file();
  check(data::create_results_file(file, scratch().results.c_str()) == data::Created::file, "the results file is made");
  // write_text takes texts up to a zero byte: each zero starts the next call.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    file.write_text(text.substr(start, end - start).c_str());
    start = end + 1;
  }
  file.close();
  data::system_calls.write = ::write;
  const std::size_t kept = std::min(plan.room, expected.size());
  check(plan.written == expected.substr(0, kept), "everything is written, LF as CR LF; on a full disk a prefix");
}

}  // namespace
}  // namespace zephran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zephran::fuzzing::FuzzInput input(data, size);
  switch (input.byte() % 3) {
    case 0:
      zephran::fuzzing::check_reading(input);
      break;
    case 1:
      zephran::fuzzing::check_writing(input);
      break;
    default:
      zephran::fuzzing::check_filtered_with_every_kernel(input);
      break;
  }
  return 0;
}
