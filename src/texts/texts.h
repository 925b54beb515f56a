// Every text the user sees, written once. The programs draw them from
// here, and the build fills them into the pages written about the programs
// (cmake/texts.cmake reads this file: keep one definition a line, its value
// string literals and the macro below).
#pragma once

// The results file's name, a macro so that the messages about it below are
// joined with it at compile time.
#define ZEPHRAN_RESULTS_FILE "output"

namespace zephran::texts {

// The title screen.
inline constexpr char title[] = "ZEPHRAN VERSION 1.0";
inline constexpr char title_notice_1[] = "An anagram solver, 2026";
inline constexpr char title_notice_2[] = "Free software, MIT";
inline constexpr char press_any_key[] = "Press any key to continue";

// The word-count menu.
inline constexpr char number_question[] = "Select the number of scrambled words:";
inline constexpr char number_1[] = "1) one";
inline constexpr char number_2[] = "2) two";
inline constexpr char number_3[] = "3) three";
inline constexpr char number_4[] = "4) four";
inline constexpr char number_5[] = "5) five";

// The word loop: the prompt, the answers' header and the outcomes.
inline constexpr char entry_prompt[] = "\nEnter scrambled word number %d: ";
inline constexpr char answers_header[] = "Possible answers include:";
inline constexpr char no_entry[] = "* NO SCRAMBLED WORD ENTERED *";
inline constexpr char no_match[] = "* NO MATCH FOUND *";
inline constexpr char list_unreadable[] = "* WORD LIST %s CANNOT BE READ *";  // the list's name
inline constexpr char results_file[] = ZEPHRAN_RESULTS_FILE;
inline constexpr char results_not_made[] = "* RESULTS FILE " ZEPHRAN_RESULTS_FILE " CANNOT BE CREATED *";
inline constexpr char results_no_turn[] = "* RESULTS FILE " ZEPHRAN_RESULTS_FILE " CANNOT BE LOCKED *";
inline constexpr char results_cut_short[] = "* RESULTS FILE " ZEPHRAN_RESULTS_FILE " CANNOT BE WRITTEN *";
inline constexpr char results_unreadable[] = "* RESULTS FILE " ZEPHRAN_RESULTS_FILE " CANNOT BE READ *";
inline constexpr char completed[] = "* PROCESSING COMPLETED *";

// The again-or-exit menu.
inline constexpr char again_question[] = "Please choose 1 or 2 :";
inline constexpr char again_more[] = "1) enter more scrambled words";
inline constexpr char again_exit[] = "2) exit the program";

// The closing notice.
inline constexpr char closing_1[] = "Thank you for unscrambling with ZEPHRAN.";
inline constexpr char closing_2[] = "May every jumble you meet come apart";
inline constexpr char closing_3[] = "into words. Questions, ideas and word";
inline constexpr char closing_4[] = "lists are welcome; the project can be";
inline constexpr char closing_5[] = "reached through its source repository:";
inline constexpr char contact_1[] = "The ZEPHRAN project";
inline constexpr char contact_2[] = "Issues and discussions";
inline constexpr char contact_3[] = "in the project's repository";
inline constexpr char thanks[] = "Thanks!";

// Outside the screens: a window too small for them, and a console window
// of the program's own that would close with its last words.
inline constexpr char window_too_small[] = "ZEPHRAN needs %dx%d, has %dx%d";  // needed, then had: columns x rows
inline constexpr char close_window[] = "Press any key to close this window";

// The list builder's reasons for skipping a line, after its count.
inline constexpr char skipped_empty[] = "empty lines";
inline constexpr char skipped_control_character[] = "with control characters";
inline constexpr char skipped_not_utf8[] = "not valid UTF-8";
inline constexpr char skipped_too_long[] = "longer than 38 bytes";
inline constexpr char skipped_capital_letter[] = "with capital letters";
inline constexpr char skipped_possessive[] = "possessives ending in 's";
inline constexpr char skipped_repeated[] = "repeated";
// The same after a count of one, where a reason has a singular.
inline constexpr char skipped_empty_one[] = "empty line";
inline constexpr char skipped_control_character_one[] = "with a control character";
inline constexpr char skipped_capital_letter_one[] = "with a capital letter";
inline constexpr char skipped_possessive_one[] = "possessive ending in 's";
// What --lowercase kept, after "kept" and their count.
inline constexpr char kept_lowered[] = "with capital letters in small letters";
inline constexpr char kept_lowered_one[] = "with a capital letter in small letters";

// The nine word lists, in order of the character counts they hold.
inline constexpr const char* word_lists[] = {"smallws", "4words", "5words", "6wrds",   "7wrds",
                                             "8wrds",   "9wrds",  "10wrds", "bigwords"};

}  // namespace zephran::texts
