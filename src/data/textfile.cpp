#include "data/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/system_calls.h"

namespace zephran::data {

SystemCalls system_calls = {::read, ::write};

namespace {

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char end_of_text = 0x1A;  // Ctrl-Z
constexpr int read_failed = -2;

// LF, CR and 0x1A are the bytes a line read must look at; all are below 0x1B.
bool is_special(unsigned char byte) {
  return byte <= end_of_text && (byte == line_feed || byte == carriage_return || byte == end_of_text);
}

bool is_regular_file(int descriptor) {
  struct stat status;
  return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// Opens name and keeps the descriptor only if it is a regular file.
int open_regular_file(const char* name, int flags, mode_t mode = 0) {
  // O_NONBLOCK lets a FIFO fail or open at once instead of waiting for a
  // partner; it changes nothing for a regular file.
  const int descriptor = ::open(name, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (descriptor < 0) return -1;
  if (!is_regular_file(descriptor)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

TextFile::~TextFile() { close(); }

bool TextFile::open_for_reading(const char* name) {
  close();
  const int descriptor = open_regular_file(name, O_RDONLY);
  if (descriptor < 0) return false;
  start(descriptor, Mode::reading);
  return true;
}

bool TextFile::open_for_writing(const char* name) {
  close();
  // Emptied only once it is known to be a regular file of its own, not a
  // link: O_TRUNC would empty the target before the check.
  const int descriptor = open_regular_file(name, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
  if (descriptor < 0) return false;
  if (::ftruncate(descriptor, 0) != 0) {
    ::close(descriptor);
    return false;
  }
  start(descriptor, Mode::writing);
  return true;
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

void TextFile::close() {
  if (mode_ == Mode::closed) return;
  if (mode_ == Mode::writing) flush();
  ::close(descriptor_);  // nothing left to do if closing fails
  descriptor_ = -1;
  mode_ = Mode::closed;
}

// Takes the next block of the file into the buffer; false when there is
// none, at the end of the file or after a read error.
bool TextFile::refill() {
  if (ended_ || failed_) return false;
  ssize_t count;
  do {
    count = system_calls.read(descriptor_, buffer_, capacity);
  } while (count < 0 && errno == EINTR);
  if (count == 0) ended_ = true;
  if (count < 0) failed_ = true;
  if (count <= 0) return false;
  position_ = 0;
  filled_ = static_cast<std::size_t>(count);
  return true;
}

int TextFile::stop_code() const { return failed_ ? read_failed : end_of_file; }

// The next byte as the text rules deliver it, end_of_file, or read_failed.
int TextFile::next_char() {
  if (position_ == filled_ && !refill()) return stop_code();
  const unsigned char byte = buffer_[position_++];
  if (byte == end_of_text) {
    ended_ = true;
    filled_ = position_;  // what stands behind it is never delivered
    return end_of_file;
  }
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

// After a failed write the rest is dropped: write errors are not reported.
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

void remove_file(const char* name) { ::unlink(name); }

bool file_present(const char* name) {
  struct stat status;
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace zephran::data
