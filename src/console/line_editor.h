// The editor behind Read line on a terminal: takes key codes one at a time,
// keeps the typed characters, and draws them on the screen model, so that
// the screen behind the prompt always shows exactly the entry. Plain C++:
// no platform here.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/screen_model.h"

namespace zephran::console {

class LineEditor {
 public:
  enum class Outcome { editing, line_entered, input_ended };

  // The longest line the editor keeps, whatever capacity a caller asks for.
  static constexpr std::size_t longest_line = 255;

  // Edits from where the screen's cursor stands.
  LineEditor(ScreenModel& screen, std::size_t max_chars);

  // Takes one key code from Read key and draws what it does.
  Outcome take(int code);
  // The input itself ended (the terminal hung up): like Ctrl-D.
  Outcome end_input();

  std::string_view text() const { return {text_, length_}; }

  // Ends buffer with a zero behind the line; at an end of input with nothing
  // typed the buffer is left as it was and false is returned.
  bool deliver(char* buffer) const;

 private:
  // One character of the line as typed, and where the screen shows it.
  struct Typed {
    std::size_t start = 0;
    std::size_t length = 0;
    ScreenModel::Drawn drawn;  // nothing for a tab, which only moves the cursor
    ScreenModel::Spot before;  // where the cursor stood before it
  };

  Outcome end_line(Outcome outcome);
  void type_byte(unsigned char byte);
  void add(std::string_view character, bool stray);
  void add_mark(std::string_view mark);
  void keep(std::string_view character, const ScreenModel::Drawn& drawn, const ScreenModel::Spot& before);
  void commit_pending();
  void erase_character();
  void refuse();

  ScreenModel& screen_;
  std::size_t max_chars_;

  char text_[longest_line] = {};
  std::size_t length_ = 0;
  Typed typed_[longest_line];
  std::size_t count_ = 0;

  // A UTF-8 character is stored and drawn when its last byte has come.
  char pending_[4] = {};
  std::size_t pending_length_ = 0;
  std::size_t bytes_to_skip_ = 0;  // the rest of a character refused for lack of room

  bool scan_code_next_ = false;
  bool refusing_ = false;  // one bell for a run of refused characters
  bool input_ended_ = false;
};

// Edits one line over screen with the codes next_code gives (-1 when the
// input has ended) until Enter or the end of the input, and delivers it into
// buffer. True when the input ended, after which every line is empty.
template <class NextCode>
bool edit_line(ScreenModel& screen, char* buffer, std::size_t max_chars, NextCode next_code) {
  LineEditor editor(screen, max_chars);
  LineEditor::Outcome outcome = LineEditor::Outcome::editing;
  while (outcome == LineEditor::Outcome::editing) {
    const int code = next_code();
    outcome = code < 0 ? editor.end_input() : editor.take(code);
  }
  editor.deliver(buffer);
  return outcome == LineEditor::Outcome::input_ended;
}

}  // namespace zephran::console
