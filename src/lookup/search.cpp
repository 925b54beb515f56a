#include "lookup/search.h"

#include <cstdio>
#include <cstring>

#include "data/textfile.h"
#include "lookup/entry.h"
#include "screens/state.h"

namespace zephran {
namespace {

constexpr int byte_values = 256;

unsigned char byte_at(const char* text, std::size_t position) {
  return static_cast<unsigned char>(text[position]);
}

// What a line must hold to match the entry: the entry's length, a line end
// at the end, and the entry's characters, each as often. Checking that first
// spares forming the letter key of every line that cannot match.
class EntryLetters {
 public:
  explicit EntryLetters(const char* key) : length_(std::strlen(key)) {
    for (std::size_t i = 0; i + 1 < length_; ++i) ++counts_[byte_at(key, i)];
  }

  bool may_match(const char* line, std::size_t count) {
    return count == length_ && line[count - 1] == '\n' && same_characters(line);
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

  std::size_t length_;                // the entry's characters and its line end
  int counts_[byte_values] = {};  // how often each byte value stands in the entry
};

// The match itself is decided as always: the line's letter key against prime.
bool key_matches(const char* line) {
  std::strcpy(copy, line);
  sort();
  return std::strcmp(copy, prime) == 0;
}

void copy_matches() {
  EntryLetters entry(prime);
  char other[buffer_size];
  std::size_t taken;
  while ((taken = fp.read_line(other, sizeof other)) != 0) {
    if (entry.may_match(other, taken) && key_matches(other)) {
      sp.write_text(other);
      if (g < INT16_MAX) ++g;  // never wraps round to 0, which would read as no match
    }
  }
}

}  // namespace

bool any_word_list_present() {
  for (const char* name : word_lists) {
    if (data::file_present(name)) return true;
  }
  return false;
}

std::int16_t fetch() {
  g = 0;
  fault[0] = '\0';
  const char* word_list = word_list_for(length);
  if (word_list == nullptr) return 0;  // an empty entry: no file is touched
  if (!fp.open_for_reading(word_list)) {
    std::snprintf(fault, sizeof fault, "* WORD LIST %s CANNOT BE READ *", word_list);
    return 0;
  }
  if (!sp.open_for_writing(results_file)) {
    std::snprintf(fault, sizeof fault, "* RESULTS FILE %s CANNOT BE CREATED *", results_file);
    fp.close();
    return 0;
  }
  copy_matches();
  sp.close();
  fp.close();
  return 0;
}

}  // namespace zephran
