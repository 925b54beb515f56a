#include "screens/flow.h"

#include <cstring>

#include "console/console.h"
#include "data/results_file.h"
#include "lookup/entry.h"
#include "lookup/report.h"
#include "lookup/search.h"
#include "state/state.h"
#include "texts/texts.h"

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
    {8, 27, texts::title},
    {10, 26, texts::title_notice_1},
    {11, 30, texts::title_notice_2},
    {22, 28, texts::press_any_key},
};

constexpr Line word_count_menu[] = {
    {10, 20, texts::number_question}, {12, 35, texts::number_1}, {13, 35, texts::number_2},
    {14, 35, texts::number_3},        {15, 35, texts::number_4}, {16, 35, texts::number_5},
};

constexpr Line completion_screen[] = {
    {23, 27, texts::completed},
    {24, 27, texts::press_any_key},
};

constexpr Line again_or_exit_menu[] = {
    {10, 25, texts::again_question},
    {12, 25, texts::again_more},
    {13, 25, texts::again_exit},
};

constexpr Line closing_notice[] = {
    {8, 20, texts::closing_1},  {9, 20, texts::closing_2},  {10, 20, texts::closing_3},
    {11, 20, texts::closing_4}, {12, 20, texts::closing_5}, {14, 30, texts::contact_1},
    {15, 30, texts::contact_2}, {16, 30, texts::contact_3}, {18, 30, texts::thanks},
};

// Copies of the program in one folder share its results file's name, so
// the search waits for its turn, which ends once the matches are written
// (on Windows, on some file systems, at the end of the report). A break
// ends the program wherever it is; the break path removes the results
// file.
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
