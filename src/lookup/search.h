// Looking up the current entry in the word list its length selects.
#pragma once

#include <cstdint>

#include "texts/texts.h"

namespace zephran {

// The nine word lists, in order of the character counts they hold.
using texts::word_lists;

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
using texts::results_file;

// Whether at least one of the nine word lists is in the working directory.
bool any_word_list_present();

// How the search for the current entry ended, for the report to tell.
enum class Outcome : unsigned char {
  no_entry,           // the entry was empty: no file was touched
  searched,           // the results file holds the g matches
  list_unreadable,    // the word list could not be opened
  results_not_made,   // the results file could not be made afresh: what stands there is left alone
  results_no_turn,    // no turn at the results file could be had, so none was made
  results_cut_short,  // a write failed (a full disk): the results file is gone
};

// What the search hands the report.
struct SearchResult {
  Outcome outcome = Outcome::no_entry;
  const char* word_list = nullptr;  // the list the entry selected; nullptr for an empty entry
};

// Copies every line of the open word list fp whose letter key equals prime
// into sp, and counts them in g; while sp is closed, the lines are only
// counted.
void copy_matches();

// Copies every line of the selected word list whose letter key equals
// prime into the results file, and counts them in g.
SearchResult fetch();

}  // namespace zephran
