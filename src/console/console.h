// The console: the five operations every screen rests on, and the start
// and end of the terminal session. No other code touches the terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/screen_model.h"

namespace zephran::console {

// Blanks the screen in the terminal's default colours and homes the cursor.
// Area 0, the whole screen, is the only area there is.
void clear_screen(std::int16_t area);

// Moves the cursor; values outside 1..25 and 1..80 are taken as the edge.
void set_text_position(std::int16_t row, std::int16_t column);

// Writes format at the cursor, with "%d" (decimal) and "%c" (one byte)
// taking the next value. A call's text goes out in one write, gathered
// with what follows it; all of it is on the screen before the next key or
// line is read.
void write_formatted(const char* format, const int* values, std::size_t count);

template <typename... Values>
void write_text(const char* format, Values... values) {
  const int list[sizeof...(values) + 1] = {static_cast<int>(values)...};
  write_formatted(format, list, sizeof...(values));
}

// Waits for one key and returns its code, 0 to 255, without echo. A key
// without a character (cursor and function keys) comes as 0, then its PC
// scan code, one per call. After the end of the input it throws InputEnded,
// which ends the screens' run (Session::run).
int read_key();

// Reads one line with echo into buffer: at most max_chars characters, then a
// zero byte. At the end of input with nothing typed, the buffer is left as it
// was, and so it is for every later call.
void read_line(char* buffer, std::size_t max_chars);

// What the operations above draw on. The terminal is one; tests put a
// model of the screen in its place.
class Backend {
 public:
  static constexpr int input_ended = -1;

  virtual ~Backend() = default;
  virtual void clear() = 0;
  virtual void move_to(int row, int column) = 0;  // already within the screen
  virtual void put(const char* bytes, std::size_t count) = 0;
  // A key code, 0 to 255; input_ended once the input has ended, and at
  // every later call.
  virtual int key() = 0;
  virtual void line(char* buffer, std::size_t max_chars) = 0;
};

// Routes the operations to backend until the returned guard is destroyed.
class BackendOverride {
 public:
  explicit BackendOverride(Backend& backend);
  ~BackendOverride();
  BackendOverride(const BackendOverride&) = delete;
  BackendOverride& operator=(const BackendOverride&) = delete;

 private:
  Backend* previous_;
};

// A key read after the end of the input: the program's run is over.
// read_key throws it; Session::run catches it.
struct InputEnded {};

// How the program's run ended, short of a break.
enum class Ending {
  closing_notice,  // the screens returned: the user chose to leave
  input_ended,     // a key was read after the end of the input
};

// The terminal session of the program's run: on a terminal, input without
// echo or line buffering and the screen confined to its rows; on pipes and
// files, plain bytes. Everything is put back when the session ends, however
// the program ends, signals included.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the screens until they return or the input has ended.
  Ending run(void (*screens)());
  // The end of the run: everything drawn is out, then the platform's last
  // step, and the terminal is as it was.
  void end(Ending ending);

 private:
  bool ended_ = false;
};

// A step that the break path takes before the terminal is put back and the
// program ends by its signal, such as removing a scratch file the program
// made. It runs inside a signal handler: only async-signal-safe calls. The
// platform's break paths are in place from here on.
using BreakStep = void (*)() noexcept;
void on_break(BreakStep step);

}  // namespace zephran::console
