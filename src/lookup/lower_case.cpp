#include "lookup/lower_case.h"

#include <algorithm>
#include <cstring>

#include "console/screen_model.h"
#include "lookup/lower_case_table.h"

namespace zephran {
namespace {

using lower_case_table::LowerRange;

// The bytes of the whole UTF-8 character at the start of text; 0 where
// none starts there.
std::size_t character_length(std::string_view text) {
  const std::size_t length = console::utf8_length(static_cast<unsigned char>(text[0]));
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if (!console::utf8_continues(text.substr(0, i), static_cast<unsigned char>(text[i]))) return 0;
  return length;
}

}  // namespace

std::size_t encode_utf8(char32_t code_point, char* out) {
  const auto byte = [](char32_t value) { return static_cast<char>(value); };
  if (code_point < 0x80) {
    out[0] = byte(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = byte(0xC0 | code_point >> 6);
    out[1] = byte(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = byte(0xE0 | code_point >> 12);
    out[1] = byte(0x80 | (code_point >> 6 & 0x3F));
    out[2] = byte(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | code_point >> 18);
  out[1] = byte(0x80 | (code_point >> 12 & 0x3F));
  out[2] = byte(0x80 | (code_point >> 6 & 0x3F));
  out[3] = byte(0x80 | (code_point & 0x3F));
  return 4;
}

char32_t small_letter(char32_t code_point) {
  const auto& ranges = lower_case_table::capitals;
  const auto* after = std::upper_bound(std::begin(ranges), std::end(ranges), code_point,
                                       [](char32_t value, const LowerRange& range) { return value < range.first; });
  if (after == std::begin(ranges)) return code_point;
  const LowerRange& range = *(after - 1);
  if (code_point > range.last || (code_point - range.first) % range.stride != 0) return code_point;
  return static_cast<char32_t>(static_cast<int>(code_point) + range.delta);
}

std::size_t lower_case(std::string_view text, char* out, std::size_t capacity) {
  std::size_t written = 0;
  while (!text.empty()) {
    char small[4];
    std::size_t small_length = 1;
    const std::size_t length = character_length(text);
    if (length == 0) {
      small[0] = text[0];  // no character: the byte stays as it is
    } else {
      small_length = encode_utf8(small_letter(console::utf8_decode(text.substr(0, length))), small);
    }
    if (written + small_length > capacity) break;
    std::memcpy(out + written, small, small_length);
    written += small_length;
    text.remove_prefix(std::max<std::size_t>(length, 1));
  }
  return written;
}

}  // namespace zephran
