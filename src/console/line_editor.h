// The editor behind Read line on a terminal: takes key codes one at a time,
// keeps the typed characters, and says what to echo for each key. No I/O.
#pragma once

#include <cstddef>
#include <string_view>

namespace zephran::console {

class LineEditor {
 public:
  enum class Outcome { editing, line_entered, input_ended };

  // The longest line the editor keeps, whatever capacity a caller asks for.
  static constexpr std::size_t longest_line = 255;

  // start_column: where the cursor stands on the screen, 1 to 80.
  LineEditor(std::size_t max_chars, int start_column);

  // Takes one key code from Read key; echo() then holds what to write.
  Outcome take(int code);
  // The input itself ended (the terminal hung up): like Ctrl-D.
  Outcome end_input();

  std::string_view echo() const { return {echo_, echo_length_}; }
  std::string_view text() const { return {text_, length_}; }

  // Ends buffer with a zero behind the line; at an end of input with nothing
  // typed the buffer is left as it was and false is returned.
  bool deliver(char* buffer) const;

  struct Place {
    int row;  // rows below the one the line started on
    int column;
  };

 private:
  Outcome end_line(Outcome outcome);
  void type_byte(unsigned char byte);
  void start_character(unsigned char lead);
  void commit_pending();
  void erase_character();
  Place place_after(std::size_t count) const;
  std::size_t last_character_start() const;
  void say(std::string_view bytes);

  std::size_t max_chars_;
  int start_column_;

  char text_[longest_line] = {};
  // Which bytes of text_ begin a character as it was typed and echoed: a
  // UTF-8 character cut short stays apart from a stray byte typed after it.
  bool starts_[longest_line] = {};
  std::size_t length_ = 0;
  Place cursor_;

  // A UTF-8 character is stored and echoed when its last byte has come.
  char pending_[4] = {};
  std::size_t pending_length_ = 0;
  std::size_t pending_needed_ = 0;
  std::size_t bytes_to_skip_ = 0;  // the rest of a character refused for lack of room

  bool scan_code_next_ = false;
  bool input_ended_ = false;

  char echo_[32] = {};
  std::size_t echo_length_ = 0;
};

}  // namespace zephran::console
