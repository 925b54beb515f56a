// Files read and written as text: CR LF reads as LF, the first 0x1A ends a
// file, LF is written as CR LF. No other code opens a file.
#pragma once

#include <cstddef>

namespace zephran::data {

inline constexpr int end_of_file = -1;

// One buffered text stream with a fixed buffer of its own.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens an existing file to read. Fails for a missing file, a directory,
  // or one that cannot be read; anything but a regular file (a FIFO, a
  // device) is refused too, so a search can never hang on it.
  bool open_for_reading(const char* name);

  // Creates the file, or empties it if it is there. Never writes through a
  // symbolic link and never to anything but a regular file; new files get
  // 0666 less the umask.
  bool open_for_writing(const char* name);

  bool is_open() const;

  // Reads the next line, at most size - 1 characters with its LF, and a
  // zero byte. Returns how many characters were stored (a zero byte read
  // from the file counts as one); 0 when there is no further line (end of
  // file, or a read error, which drops the characters taken for the line).
  std::size_t read_line(char* buffer, std::size_t size);

  // Next byte 0..255, or end_of_file.
  int read_char();

  // Writes text up to its zero byte, every LF as CR LF.
  void write_text(const char* text);

  // Writes out what is buffered and closes; nothing is added to the file.
  void close();

 private:
  enum class Mode : unsigned char { closed, reading, writing };

  void start(int descriptor, Mode mode);
  bool refill();
  std::size_t take_plain(char* line, std::size_t room);
  int next_char();
  int stop_code() const;
  void put(unsigned char byte);
  void flush();

  // Large enough that a word list of many megabytes takes few reads.
  static constexpr std::size_t capacity = 64 * 1024;

  int descriptor_ = -1;
  Mode mode_ = Mode::closed;
  bool ended_ = false;   // end of file or its first 0x1A reached: no more bytes
  bool failed_ = false;  // a read or a write failed: no more bytes either way
  std::size_t position_ = 0;  // next byte to deliver (reading)
  std::size_t filled_ = 0;    // bytes held in buffer_
  unsigned char buffer_[capacity];
};

// Deletes a file by name; the outcome is not reported.
void remove_file(const char* name);

// Whether name is a regular file (or a link to one) that can be looked at.
bool file_present(const char* name);

}  // namespace zephran::data
