#include "console/console.h"

#include <algorithm>
#include <cstdio>

#include "console/platform.h"

namespace zephran::console {
namespace {

Backend* overriding = nullptr;
// Read by the break paths, inside signal handlers.
BreakStep break_step = nullptr;

Backend& backend() { return overriding != nullptr ? *overriding : platform::standard_console(); }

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

int read_key() {
  const int code = backend().key();
  if (code == Backend::input_ended) throw InputEnded{};
  return code;
}

void read_line(char* buffer, std::size_t max_chars) { backend().line(buffer, max_chars); }

BackendOverride::BackendOverride(Backend& backend) : previous_(overriding) { overriding = &backend; }

BackendOverride::~BackendOverride() { overriding = previous_; }

Session::Session() { platform::start_session(); }

Session::~Session() {
  if (!ended_) end(Ending::closing_notice);
}

Ending Session::run(void (*screens)()) {
  try {
    screens();
    return Ending::closing_notice;
  } catch (const InputEnded&) {
    return Ending::input_ended;
  }
}

void Session::end(Ending ending) {
  ended_ = true;
  platform::end_session(ending);
}

void on_break(BreakStep step) {
  break_step = step;
  platform::guard_breaks();
}

void platform::take_break_step() noexcept {
  const BreakStep step = break_step;
  if (step != nullptr) step();
}

}  // namespace zephran::console
