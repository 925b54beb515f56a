#include "lookup/report.h"

#include <cstring>

#include "console/console.h"
#include "data/textfile.h"
#include "lookup/search.h"
#include "screens/state.h"

namespace zephran {
namespace {

// Every match is followed by a tab in place of its line end, the last one
// too, so the answers stand on one line at the tab stops.
void list_results() {
  int p;
  while ((p = sp.read_char()) != data::end_of_file) {
    if (p == '\n') {
      console::write_text("\t");
    } else {
      console::write_text("%c", p);
    }
  }
  console::write_text("\n");
}

// Decided as the search decides it, by the length of the entry's key,
// which the search leaves as it found it.
bool search_was_made() { return word_list_for(static_cast<int>(std::strlen(prime))) != nullptr; }

// The message holds fixed file names only, never a format directive.
void show_fault() {
  console::write_text(fault);
  console::write_text("\n");
  fault[0] = '\0';
}

}  // namespace

std::int16_t report() {
  console::write_text("Possible answers include:\n");
  if (fault[0] != '\0') {
    // The search made no results file, or took away one it could not
    // finish: whatever is called "output" here is not ours to touch.
    show_fault();
  } else if (!search_was_made()) {
    // Nor for an empty entry: a file called "output" here was left by a run
    // cut short or put there by another program.
    console::write_text("* NO SCRAMBLED WORD ENTERED *\n");
  } else if (!sp.reopen_for_reading(results_file)) {
    // The search made the file, so something else has removed or replaced
    // it; what stands there now is not ours to list or delete.
    console::write_text("* RESULTS FILE output CANNOT BE READ *\n");
  } else {
    if (g == 0) {
      console::write_text("* NO MATCH FOUND *\n");
    } else {
      list_results();
    }
    sp.close();
    data::remove_file(results_file);
  }
  std::memset(string, 0, sizeof string);
  return 0;
}

}  // namespace zephran
