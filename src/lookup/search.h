// Looking up the current entry in the word list its length selects.
#pragma once

#include <cstdint>

namespace zephran {

// The nine word lists, in order of the character counts they hold.
inline constexpr const char* word_lists[] = {"smallws", "4words", "5words", "6wrds",   "7wrds",
                                             "8wrds",   "9wrds",  "10wrds", "bigwords"};

// The word list for a text of `length` characters, line end included:
// 1 to 3 characters share "smallws", 11 and more share "bigwords".
// nullptr below 2, where no search is made.
constexpr const char* word_list_for(int length) {
  if (length < 2) return nullptr;
  if (length <= 4) return word_lists[0];
  if (length >= 12) return word_lists[8];
  return word_lists[length - 4];
}

// Name of the file that hands the matches on to the report.
inline constexpr const char* results_file = "output";

// Whether at least one of the nine word lists is in the working directory.
bool any_word_list_present();

// Copies every line of the selected word list whose letter key equals
// prime into the results file, and counts them in g. Always 0.
std::int16_t fetch();

}  // namespace zephran
