// The console core: the screen model, the key-code flow, the line editor
// and the end-of-input rule, written once for every platform. A platform
// gives it a source of key codes and a ScreenOutput that draws.
#pragma once

#include <cstddef>
#include <utility>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/screen_model.h"

namespace zephran::console {

// Where key codes come from: a decoder over a platform's input.
class KeySource {
 public:
  static constexpr int input_ended = Backend::input_ended;  // final: every later call says so too
  static constexpr int picture_lost = -2;                   // the screen is to be drawn again before the wait goes on

  virtual ~KeySource() = default;
  // Codes of a keyboard, whose lines are edited here, or the bytes of a
  // stream, whose lines are read up to their line feed.
  virtual bool keyboard() const = 0;
  // The next key code, 0 to 255, or why there is none. What was drawn
  // goes out (drawn.flush()) before any wait for input, and only then, so
  // that keys typed ahead, a paste, cost one write and not one a key.
  virtual int next_code(ScreenOutput& drawn) = 0;
  // Waits until the screen may fit again, leaving keys unread.
  virtual void wait_for_change() {}
};

class ConsoleCore : public Backend {
 public:
  ConsoleCore(KeySource& keys, ScreenOutput& output) : keys_(&keys), output_(&output), screen_(output) {}
  ~ConsoleCore() override { flush(); }
  ConsoleCore(const ConsoleCore&) = delete;
  ConsoleCore& operator=(const ConsoleCore&) = delete;

  void use(KeySource& keys) { keys_ = &keys; }
  // The terminal's own erase, kill and word-erase characters.
  void use(const LineKeys& line_keys) { line_keys_ = line_keys; }
  // The screen is the program's from here on: drawn as far as it fits.
  void take_screen();

  void clear() override;
  void move_to(int row, int column) override;
  void put(const char* bytes, std::size_t count) override;
  // At the end of the input: everything drawn is out, then input_ended.
  int key() override;
  void line(char* buffer, std::size_t max_chars) override;

  void flush() { output_->flush(); }
  const ScreenModel& screen() const { return screen_; }

 private:
  int next_code();
  void draw_again();
  void read_stream_line(char* buffer, std::size_t max_chars);

  KeySource* keys_;
  ScreenOutput* output_;
  ScreenModel screen_;
  LineKeys line_keys_;
  EntryHistory history_;  // the run's lines, for Up, Down and F3
  bool picture_lost_ = false;
  bool input_ended_ = false;
};

// A platform's console: its parts (the key sources and drawings, and what
// they rest on) made first, then the core over the keys and the drawing
// that the parts name to start with, starting_keys() and starting_drawing().
template <typename Parts>
class PlatformConsole : protected Parts, public ConsoleCore {
 public:
  template <typename... Arguments>
  explicit PlatformConsole(Arguments&&... arguments)
      : Parts(std::forward<Arguments>(arguments)...), ConsoleCore(Parts::starting_keys(), Parts::starting_drawing()) {}
};

}  // namespace zephran::console
