// Any text of up to 39 bytes is keyed by sort as a letter key must be: its
// characters but the last in ascending order as signed bytes, the last in
// its place, nothing else in the buffer moved. And any entry typed at
// getstring is lowered and keyed so: string, copy, prime and length as the
// search expects them.
#include <algorithm>
#include <cstring>
#include <string>

#include "console/console.h"
#include "fuzz_input.h"
#include "lookup/entry.h"
#include "lookup/lower_case.h"
#include "state/state.h"

namespace zephran::fuzzing {
namespace {

bool signed_less(char a, char b) { return static_cast<signed char>(a) < static_cast<signed char>(b); }

std::string letter_key(std::string text) {
  if (text.size() > 1) std::sort(text.begin(), text.end() - 1, signed_less);
  return text;
}

// Sorting the key is the same as checking it is a permutation in order with
// its last character in place: a multiset has one ascending arrangement.
void check_sort(FuzzInput& input) {
  char before[buffer_size];
  for (char& c : before) c = static_cast<char>(input.byte());
  before[input.number(0, buffer_size - 1)] = '\0';
  before[buffer_size - 1] = '\0';
  std::memcpy(state.copy, before, sizeof state.copy);
  sort();
  const std::size_t characters = std::strlen(before);
  check(state.length == static_cast<int>(characters), "length is the count of characters before the zero byte");
  check(std::string(state.copy, characters) == letter_key(std::string(before, characters)),
        "all but the last character in ascending signed order, the last in place");
  check(std::memcmp(state.copy + characters, before + characters, buffer_size - characters) == 0,
        "nothing from the zero byte on is touched");
}

// A console that answers every Read line with the same scripted line,
// taking no more than the caller's capacity, as any Read line does.
class ScriptedLine : public console::Backend {
 public:
  explicit ScriptedLine(std::string line) : line_(std::move(line)) {}
  void clear() override {}
  void move_to(int, int) override {}
  void put(const char*, std::size_t) override {}
  int key() override { return 0; }
  void line(char* buffer, std::size_t max_chars) override {
    const std::size_t count = std::min(line_.size(), max_chars);
    std::memcpy(buffer, line_.data(), count);
    buffer[count] = '\0';
  }

 private:
  std::string line_;
};

// Capitals lowered by the table, as far as an entry's 38 bytes hold whole
// characters; the checks below hold getstring's buffers to it.
std::string lowered(const std::string& text) {
  char out[longest_entry];
  return {out, lower_case(text, out, sizeof out)};
}

// A line as Read line delivers it holds neither a line end nor a zero byte.
void check_getstring(FuzzInput& input) {
  std::string typed = input.bytes(buffer_size - 1);
  std::erase_if(typed, [](char c) { return c == '\0' || c == '\n'; });
  ScriptedLine console_line(typed);
  console::BackendOverride route(console_line);
  std::memset(state.string, 0, sizeof state.string);
  std::memset(state.copy, 0x55, sizeof state.copy);  // whatever the last search left
  std::memset(state.prime, 0x55, sizeof state.prime);
  getstring();

  const std::string entry = lowered(typed.substr(0, longest_entry)) + '\n';
  std::string buffer_wanted = entry;
  buffer_wanted.resize(buffer_size, '\0');
  check(std::string(state.string, buffer_size) == buffer_wanted, "string holds the entry lowered, a line end, zeros");
  check(state.length == static_cast<int>(entry.size()), "length is the entry's characters and its line end");
  const std::string key = letter_key(entry);
  check(std::string(state.copy, key.size() + 1) == key + '\0', "copy holds the entry's letter key");
  check(std::string(state.prime, key.size() + 1) == key + '\0', "prime holds the entry's letter key");
}

}  // namespace
}  // namespace zephran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zephran::fuzzing::FuzzInput input(data, size);
  if (input.chance()) {
    zephran::fuzzing::check_sort(input);
  } else {
    zephran::fuzzing::check_getstring(input);
  }
  return 0;
}
