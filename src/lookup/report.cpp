#include "lookup/report.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "data/results_file.h"
#include "data/textfile.h"
#include "lookup/search.h"
#include "state/state.h"
#include "texts/texts.h"

namespace zephran {
namespace {

// Every match is followed by a tab in place of its line end, the last one
// too, so the answers stand on one line at the tab stops.
void list_results() {
  int p;
  while ((p = state.sp.read_char()) != data::end_of_file) {
    if (p == '\n') {
      console::write_text("\t");
    } else {
      console::write_text("%c", p);
    }
  }
  console::write_text("\n");
}

// A message and its line end in one write, as a line of the report.
void show(const char* message) {
  char line[64];
  std::snprintf(line, sizeof line, "%s\n", message);
  console::write_text(line);
}

// The search's own file, read through this process's own hold on it, listed
// and let go; what stands at its name now is not ours to touch.
void list_or_tell_no_match() {
  if (!data::reopen_results_file(state.sp)) {
    show(texts::results_unreadable);
    return;
  }
  if (state.g == 0) {
    show(texts::no_match);
  } else {
    list_results();
  }
  state.sp.close();
  data::remove_results_file();
}

void tell_list_unreadable(const char* word_list) {
  // Only the nine fixed names: never a format directive.
  char message[48];
  std::snprintf(message, sizeof message, texts::list_unreadable, word_list);
  show(message);
}

}  // namespace

std::int16_t report(const SearchResult& result) {
  show(texts::answers_header);
  switch (result.outcome) {
    case Outcome::no_entry:
      show(texts::no_entry);
      break;
    case Outcome::searched:
      list_or_tell_no_match();
      break;
    case Outcome::list_unreadable:
      tell_list_unreadable(result.word_list);
      break;
    case Outcome::results_not_made:
      show(texts::results_not_made);
      break;
    case Outcome::results_no_turn:
      show(texts::results_no_turn);
      break;
    case Outcome::results_cut_short:
      show(texts::results_cut_short);
      break;
  }
  std::memset(state.string, 0, sizeof state.string);
  return 0;
}

}  // namespace zephran
