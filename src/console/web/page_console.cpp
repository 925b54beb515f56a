// The console in a web page: the core over the page's terminal, whose keys
// come as the bytes a terminal sends and which draws VT sequences. One
// thread: a wait for a key hands control back to the page until it has one.
#include <emscripten.h>

#include <cstdlib>
#include <string_view>

#include "console/byte_console.h"
#include "console/platform.h"

namespace zephran::console {
namespace {

// The page's terminal draws what the program writes to it.
EM_JS(void, draw_on_page, (const char* bytes, int count), { Module.zephranDraw(HEAPU8.slice(bytes, bytes + count)); });

// Up to capacity bytes typed, waiting for them at most timeout_ms (-1:
// until they come); 0 when the time ran out.
EM_ASYNC_JS(int, keys_from_page, (unsigned char* buffer, int capacity, int timeout_ms), {
  const keys = await Module.zephranKeys(capacity, timeout_ms);
  HEAPU8.set(keys, buffer);
  return keys.length;
});

// The page offers to start the program again once it has ended.
EM_JS(void, tell_page_program_ended, (int status), { Module.zephranEnded(status); });

// Ctrl-C, which a terminal turns into a break before the program reads it.
constexpr unsigned char break_key = 0x03;
// The status a shell reports for a program ended by SIGINT.
constexpr int break_status = 128 + 2;

// A break ends the program as the signal does on a terminal: the keys
// typed before it are dropped with it, and the break's step is taken.
[[noreturn]] void end_by_break() {
  platform::take_break_step();
  tell_page_program_ended(break_status);
  std::_Exit(break_status);
}

// The page's keys, taken in the chunks it hands over, one byte at a time.
class PageKeys : public ByteSource {
 public:
  Result next(unsigned char& byte, int timeout_ms) override {
    if (next_ == end_ && !refill(timeout_ms)) return Result::timeout;
    byte = buffer_[next_++];
    return Result::byte;
  }
  bool has_buffered() const override { return next_ < end_; }

 private:
  bool refill(int timeout_ms) {
    const int count = keys_from_page(buffer_, static_cast<int>(sizeof buffer_), timeout_ms);
    for (int i = 0; i < count; ++i) {
      if (buffer_[i] == break_key) end_by_break();
    }
    next_ = 0;
    end_ = static_cast<unsigned>(count);
    return count > 0;
  }

  unsigned char buffer_[256] = {};
  unsigned next_ = 0;
  unsigned end_ = 0;
};

class PageSink : public ByteSink {
 public:
  void write(std::string_view bytes) override { draw_on_page(bytes.data(), static_cast<int>(bytes.size())); }
};

ByteTerminalConsole& page_console() {
  static PageKeys keys;
  static PageSink sink;
  static ByteTerminalConsole console(keys, sink);
  return console;
}

}  // namespace

// A page's program has no descriptors of its own to be missing.
void open_missing_standard_descriptors() noexcept {}

namespace platform {

// Ctrl-C is seen among the page's keys whenever they come (PageKeys).
void guard_breaks() {}

Backend& standard_console() { return page_console(); }

// The page's terminal has no stty: a terminal's default kill (Ctrl-U) and
// word-erase (Ctrl-W) characters.
void start_session() {
  page_console().use(LineKeys{0, 0x15, 0x17});
  page_console().take_screen();
}

void end_session(Ending) {
  page_console().flush();
  tell_page_program_ended(EXIT_SUCCESS);
}

}  // namespace platform
}  // namespace zephran::console
