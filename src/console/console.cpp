// Placeholder so the rest of the program links; the terminal backend
// replaces this.
#include "console/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zephran::console {
namespace {
class PlainBackend : public Backend {
 public:
  void clear() override {}
  void move_to(int, int) override { std::fputc('\n', stdout); }
  void put(const char* bytes, std::size_t count) override {
    std::fwrite(bytes, 1, count, stdout);
    std::fflush(stdout);
  }
  int key() override {
    int c = std::getchar();
    if (c == EOF) std::exit(0);
    return c;
  }
  void line(char* buffer, std::size_t max_chars) override {
    std::size_t i = 0;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
      if (i < max_chars) buffer[i++] = static_cast<char>(c);
    buffer[i] = '\0';
  }
};
PlainBackend plain;
Backend* current = &plain;
}  // namespace

void clear_screen(std::int16_t) { current->clear(); }
void set_text_position(std::int16_t row, std::int16_t column) { current->move_to(row, column); }
void write_formatted(const char* format, const int* values, std::size_t count) {
  char out[512];
  std::size_t used = 0, next = 0;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 'c') && next < count) {
      if (p[1] == 'd') used += std::snprintf(out + used, sizeof out - used, "%d", values[next++]);
      else out[used++] = static_cast<char>(values[next++]);
      ++p;
    } else out[used++] = *p;
  }
  current->put(out, used);
}
int read_key() { return current->key(); }
void read_line(char* buffer, std::size_t max_chars) { current->line(buffer, max_chars); }
BackendOverride::BackendOverride(Backend& backend) : previous_(current) { current = &backend; }
BackendOverride::~BackendOverride() { current = previous_; }
Session::Session() = default;
Session::~Session() = default;
}  // namespace zephran::console
