#include "lookup/search.h"

#include <cstdint>
#include <cstring>

#include "data/results_file.h"
#include "data/textfile.h"
#include "lookup/entry.h"
#include "state/state.h"

namespace zephran {
namespace {

constexpr int byte_values = 256;

unsigned char byte_at(const char* text, std::size_t position) { return static_cast<unsigned char>(text[position]); }

// What the characters' byte values add up to: the same for every order of
// the same characters.
std::uint32_t sum_of(const char* characters, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += byte_at(characters, i);
  return sum;
}

// What a line must hold to match the entry: the entry's characters, each
// as often, and a line end behind them. The reader passes over every line
// of another length, with a character the entry lacks, or whose characters
// add up to another sum, unseen; of the rest only those with the entry's
// characters are keyed, which spares sorting every line that cannot match.
class EntryLetters final : public data::LineFilter {
 public:
  explicit EntryLetters(const char* key) : length_(std::strlen(key)), sum_(sum_of(key, length_ > 0 ? length_ - 1 : 0)) {
    for (std::size_t i = 0; i + 1 < length_; ++i) {
      ++counts_[byte_at(key, i)];
      allowed_.add(byte_at(key, i));
    }
  }

  // The line's characters and its line end.
  std::size_t line_length() const { return length_; }

  std::uint32_t character_sum() const override { return sum_; }
  const data::CharacterSet& characters_allowed() const override { return allowed_; }

  bool may_match(const char* characters, std::size_t count) override {
    return count + 1 == length_ && same_characters(characters);
  }

 private:
  // Takes each character of the line off the entry's counts; a count below
  // zero is a character the entry does not have that often. A zero byte
  // always is. The counts are put back for the next line.
  bool same_characters(const char* line) {
    std::size_t taken = 0;
    bool same = true;
    while (taken + 1 < length_) {
      if (--counts_[byte_at(line, taken++)] < 0) {
        same = false;
        break;
      }
    }
    while (taken > 0) ++counts_[byte_at(line, --taken)];
    return same;
  }

  std::size_t length_;            // the entry's characters and its line end
  std::uint32_t sum_;             // what the entry's characters add up to
  int counts_[byte_values] = {};  // how often each byte value stands in the entry
  data::CharacterSet allowed_;    // the byte values that stand in it
};

// The match itself is decided as always: the line's letter key against prime.
bool key_matches(const char (&line)[buffer_size]) {
  std::memcpy(state.copy, line, sizeof state.copy);
  sort();
  return std::strcmp(state.copy, state.prime) == 0;
}

}  // namespace

void copy_matches() {
  EntryLetters entry(state.prime);
  char other[buffer_size];
  while (state.fp.read_line_if(other, sizeof other, entry.line_length(), entry) != 0) {
    if (key_matches(other)) {
      state.sp.write_text(other);
      if (state.g < INT16_MAX) ++state.g;  // never wraps round to 0, which would read as no match
    }
  }
}

bool any_word_list_present() {
  for (const char* name : word_lists) {
    if (data::file_present(name)) return true;
  }
  return false;
}

SearchResult fetch() {
  state.g = 0;
  SearchResult result{Outcome::no_entry, word_list_for(state.length)};
  if (result.word_list == nullptr) return result;  // no file is touched
  if (!state.fp.open_for_reading(result.word_list)) {
    result.outcome = Outcome::list_unreadable;
    return result;
  }
  const data::Created created = data::create_results_file(state.sp, results_file);
  if (created != data::Created::file) {
    result.outcome = created == data::Created::no_turn ? Outcome::results_no_turn : Outcome::results_not_made;
    state.fp.close();
    return result;
  }
  copy_matches();
  const bool all_written = state.sp.close();
  state.fp.close();
  result.outcome = Outcome::searched;
  if (!all_written) {
    // Part of a word must never pass for an answer: the file goes.
    data::remove_results_file();
    state.g = 0;
    result.outcome = Outcome::results_cut_short;
    return result;
  }
  // The matches are all written: the next copy may search while this one
  // lists them, however long its screen takes.
  data::end_results_turn();
  return result;
}

}  // namespace zephran
