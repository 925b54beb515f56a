// The console's reads and writes in a web page: the screen goes to the
// page's terminal, and a wait for a key hands control back to the page
// until it brings one.
#include "console/system_io.h"

#include <emscripten.h>
#include <unistd.h>

#include <cstdlib>

#include "console/web/page.h"

namespace zephran::console {

// The page's terminal draws what the program writes to it.
EM_JS(void, draw_on_page, (const char* bytes, int count), {
  Module.zephranDraw(HEAPU8.slice(bytes, bytes + count));
});

// Up to capacity bytes the page's terminal was given, waiting for them at
// most timeout_ms (-1: until they come); 0 when the time ran out.
EM_ASYNC_JS(int, keys_from_page, (unsigned char* buffer, int capacity, int timeout_ms), {
  const keys = await Module.zephranKeys(capacity, timeout_ms);
  HEAPU8.set(keys, buffer);
  return keys.length;
});

bool write_all(int fd, std::string_view bytes) noexcept {
  if (fd == STDOUT_FILENO || fd == STDERR_FILENO) {
    draw_on_page(bytes.data(), static_cast<int>(bytes.size()));
    return true;
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Nothing in the page interrupts a wait but a key.
void open_wake_pipe() noexcept {}
void wake_up() noexcept {}
void ByteSource::wait_for_wake() {}

// Only the standard input has keys in a page.
ByteSource::Result ByteSource::refill(int timeout_ms) {
  if (fd_ != STDIN_FILENO) ended_ = true;
  if (ended_) return Result::end;
  const int count = keys_from_page(buffer_, static_cast<int>(sizeof buffer_), timeout_ms);
  if (count == 0) return Result::timeout;
  for (int i = 0; i < count; ++i) {
    if (buffer_[i] == page_break_key) end_by_break();
  }
  next_ = 0;
  end_ = static_cast<std::size_t>(count);
  return Result::byte;
}

}  // namespace zephran::console
