// Any key events the Windows console could send come out of the decoder as
// codes 0 to 255 in whole keys: every 0 followed by its scan code within
// the same event, every character as one whole UTF-8 character, a held key
// repeated exactly its repeat count, and nothing from a released key but
// the character Alt ends.
#include <cstdint>
#include <vector>

#include "console/key_events.h"
#include "fuzz_input.h"

namespace zephran::fuzzing {
namespace {

using console::KeyEvent;
using console::KeyEventDecoder;

// Mostly the keys that matter (modifiers, Tab, Esc, F11, F12, the keypad)
// and surrogate halves, so that short inputs reach every branch.
KeyEvent next_event(FuzzInput& input) {
  constexpr std::uint16_t keys[] = {0, 0x09, 0x10, 0x11, 0x12, 0x1B, 0x26, 0x41, 0x62, 0x70, 0x7A, 0x7B, 0x90};
  constexpr char16_t characters[] = {0, u'a', u'\t', 0x1B, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xFFFD};
  KeyEvent event;
  event.key_down = input.chance();
  event.repeat_count = static_cast<std::uint16_t>(input.number(0, 4));
  event.virtual_key =
      input.chance() ? keys[input.number(0, std::size(keys) - 1)] : static_cast<std::uint16_t>(input.number(0, 0xFFFF));
  event.scan_code = static_cast<std::uint16_t>(input.number(0, 0x1FF));
  event.character = input.chance() ? characters[input.number(0, std::size(characters) - 1)]
                                   : static_cast<char16_t>(input.number(0, 0xFFFF));
  event.control_keys = static_cast<std::uint32_t>(input.number(0, 0x1FF));
  return event;
}

std::size_t utf8_length(int lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The codes one key press gives, taken off the front of codes.
std::size_t whole_key(const std::vector<int>& codes, std::size_t at) {
  if (codes[at] == 0) {
    check(at + 1 < codes.size(), "a 0 is followed by its scan code in the same event");
    check(codes[at + 1] != 0, "a scan code is never 0");
    return 2;
  }
  const std::size_t length = utf8_length(codes[at]);
  check(length > 0, "a character starts with a UTF-8 lead byte");
  check(at + length <= codes.size(), "a character is whole within its event");
  for (std::size_t i = 1; i < length; ++i) check((codes[at + i] & 0xC0) == 0x80, "a character is valid UTF-8");
  return length;
}

void check_event(const KeyEvent& event, const std::vector<int>& codes) {
  if (codes.empty()) return;
  const bool alt_ends_a_character = event.virtual_key == 0x12 && event.character != 0;
  check(event.key_down || alt_ends_a_character, "a released key gives nothing but the character Alt ends");
  const std::size_t length = whole_key(codes, 0);
  const std::size_t presses = event.repeat_count > 1 ? event.repeat_count : 1;
  check(codes.size() == length * presses, "a held key gives its codes once for each repeat");
  for (std::size_t at = 0; at < codes.size(); ++at) {
    check(codes[at] >= 0 && codes[at] <= 255, "every code is 0 to 255");
    check(codes[at] == codes[at % length], "every repeat gives the same codes");
  }
}

}  // namespace
}  // namespace zephran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zephran::fuzzing;
  FuzzInput input(data, size);
  KeyEventDecoder decoder;
  while (!input.empty()) {
    const KeyEvent event = next_event(input);
    decoder.feed(event);
    std::vector<int> codes;
    while (decoder.has_code()) codes.push_back(decoder.take_code());
    check(decoder.take_code() == -1, "no code once has_code says there is none");
    check_event(event, codes);
  }
  return 0;
}
