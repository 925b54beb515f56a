#include "screens/flow.h"

#include <cstring>

#include "console/console.h"
#include "data/results_file.h"
#include "lookup/entry.h"
#include "lookup/report.h"
#include "lookup/search.h"
#include "state/state.h"

namespace zephran {
namespace {

struct Line {
  std::int16_t row;
  std::int16_t column;
  const char* text;
};

template <std::size_t count>
void draw(const Line (&lines)[count]) {
  for (const Line& line : lines) {
    console::set_text_position(line.row, line.column);
    console::write_text(line.text);
  }
}

constexpr Line title_screen[] = {
    {8, 27, "ZEPHRAN VERSION 1.0"},
    {10, 26, "An anagram solver, 2026"},
    {11, 30, "Free software, MIT"},
    {22, 28, "Press any key to continue"},
};

constexpr Line word_count_menu[] = {
    {10, 20, "Select the number of scrambled words:"},
    {12, 35, "1) one"},
    {13, 35, "2) two"},
    {14, 35, "3) three"},
    {15, 35, "4) four"},
    {16, 35, "5) five"},
};

constexpr Line completion_screen[] = {
    {23, 27, "* PROCESSING COMPLETED *"},
    {24, 27, "Press any key to continue"},
};

constexpr Line again_or_exit_menu[] = {
    {10, 25, "Please choose 1 or 2 :"},
    {12, 25, "1) enter more scrambled words"},
    {13, 25, "2) exit the program"},
};

constexpr Line closing_notice[] = {
    {8, 20, "Thank you for unscrambling with ZEPHRAN."},
    {9, 20, "May every jumble you meet come apart"},
    {10, 20, "into words. Questions, ideas and word"},
    {11, 20, "lists are welcome; the project can be"},
    {12, 20, "reached through its source repository:"},
    {14, 30, "The ZEPHRAN project"},
    {15, 30, "Issues and discussions"},
    {16, 30, "in the project's repository"},
    {18, 30, "Thanks!"},
};

// Copies of the program in one folder share its results file's name, so
// the search waits for its turn, which lasts to the end of its report. A
// break ends the program wherever it is; the break path removes the
// results file.
void search_and_report() {
  const data::ResultsFileScope scope;
  report(fetch());
}

}  // namespace

void intro() {
  console::clear_screen(0);
  draw(title_screen);
  console::read_key();
  console::clear_screen(0);
}

void stringnum() {
  for (;;) {
    console::clear_screen(0);
    draw(word_count_menu);
    const int key = console::read_key();
    if (key >= '1' && key <= '5') {
      state.n = static_cast<std::int16_t>(key - '0');
      return;
    }
  }
}

Decision body() {
  state.u = 1;
  console::clear_screen(0);
  while (state.u <= state.n) {
    getstring();
    search_and_report();
    ++state.u;
  }
  draw(completion_screen);
  console::read_key();
  return choice();
}

Decision choice() {
  for (;;) {
    console::clear_screen(0);
    draw(again_or_exit_menu);
    const int key = console::read_key();
    if (key == '1') {
      std::memset(state.string, 0, sizeof state.string);
      return Decision::more_words;
    }
    if (key == '2') return Decision::exit;
  }
}

void plug() {
  console::clear_screen(0);
  draw(closing_notice);
}

void run_cycles() {
  do {
    intro();
    stringnum();
  } while (body() == Decision::more_words);
  plug();
}

}  // namespace zephran
