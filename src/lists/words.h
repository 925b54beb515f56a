// Which words of a dictionary can stand in the word lists, and why the
// others cannot.
#pragma once

#include <cstddef>
#include <string_view>

namespace zephran::lists {

// Why a word is left out, in the order the reasons are checked.
enum class Skip {
  none,
  empty,
  control_character,  // a tab, CR or 0x1A would break the list's lines
  not_utf8,           // bytes a UTF-8 terminal cannot type
  too_long,           // more than an entry can hold
  capital_letter,     // entries are lower-cased, so it could never be found
  possessive,
  repeated,
};
inline constexpr std::size_t skip_reasons = 8;

// The choices of the command line that change which words are kept.
struct Rules {
  bool keep_possessives = false;
  bool lowercase = false;  // words with capitals come in small letters, and are kept
};

// What the summary says of the words skipped for a reason, after their
// count: "12 with capital letters", "1 with a capital letter".
const char* describe(Skip reason, std::size_t count);

// Why word is left out, or Skip::none. Repeats are for the caller to find,
// and so is the lowering of a word under rules.lowercase.
Skip judge(std::string_view word, const Rules& rules);

}  // namespace zephran::lists
