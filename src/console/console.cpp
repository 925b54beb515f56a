#include "console/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/fd_backend.h"
#include "console/terminal_session.h"

namespace zephran::console {
namespace {

FdBackend& standard_backend() {
  static FdBackend backend(STDIN_FILENO, STDOUT_FILENO, Modes{false, isatty(STDOUT_FILENO) == 1});
  return backend;
}

Backend* overriding = nullptr;

Backend& backend() { return overriding != nullptr ? *overriding : standard_backend(); }

// A call's text, gathered so that it goes out in one write.
class FormattedText {
 public:
  void add(char byte) {
    if (length_ == sizeof text_) flush();
    text_[length_++] = byte;
  }
  void add_decimal(int value) {
    char digits[16];
    const int count = std::snprintf(digits, sizeof digits, "%d", value);
    for (int i = 0; i < count; ++i) add(digits[i]);
  }
  void flush() {
    if (length_ > 0) backend().put(text_, length_);
    length_ = 0;
  }

 private:
  char text_[2048];
  std::size_t length_ = 0;
};

}  // namespace

void clear_screen(std::int16_t) { backend().clear(); }

void set_text_position(std::int16_t row, std::int16_t column) {
  backend().move_to(std::clamp<int>(row, 1, screen_rows), std::clamp<int>(column, 1, screen_columns));
}

// Only %d and %c are directives, and only while values remain; every other
// character, a lone % included, stands for itself.
void write_formatted(const char* format, const int* values, std::size_t count) {
  FormattedText text;
  std::size_t next_value = 0;
  for (const char* at = format; *at != '\0'; ++at) {
    const bool directive = at[0] == '%' && (at[1] == 'd' || at[1] == 'c') && next_value < count;
    if (!directive) {
      text.add(*at);
    } else if (*++at == 'd') {
      text.add_decimal(values[next_value++]);
    } else {
      text.add(static_cast<char>(values[next_value++]));
    }
  }
  text.flush();
}

int read_key() { return backend().key(); }

void read_line(char* buffer, std::size_t max_chars) { backend().line(buffer, max_chars); }

BackendOverride::BackendOverride(Backend& backend) : previous_(overriding) { overriding = &backend; }

BackendOverride::~BackendOverride() { overriding = previous_; }

namespace {

// Registered after the terminal's own restore, so it runs before it.
void flush_at_exit() { standard_backend().flush(); }

}  // namespace

Session::Session() {
  FdBackend& console = standard_backend();
  console.set_modes(start_terminal_session(STDIN_FILENO, STDOUT_FILENO));
  [[maybe_unused]] static const int flush_registered = std::atexit(flush_at_exit);
  console.fit_to_window();
}

Session::~Session() {
  standard_backend().flush();
  end_terminal_session();
  standard_backend().set_modes(Modes{false, isatty(STDOUT_FILENO) == 1});
}

}  // namespace zephran::console
