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
  // or one that cannot be read.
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
  // filled in by the data room
};

// Deletes a file by name; the outcome is not reported.
void remove_file(const char* name);

}  // namespace zephran::data
