// The results file: made afresh by the search, read back and deleted by the
// report, removed by a break; copies of the program in one folder take
// turns from a search to the end of its report.
#pragma once

#include "data/textfile.h"

namespace zephran::data {

enum class Created {
  file,     // stream is open on it to write
  refused,  // what stands there is not ours to replace; it is left as it was
  no_turn,  // no turn could be had at the name, so none was made
};

// Waits for this process's turn, makes name afresh and opens stream on it
// to write. The turn lasts until remove_results_file.
Created create_results_file(TextFile& stream, const char* name);

// Opens stream on name to read, only if it still is the file that
// create_results_file made last.
bool reopen_results_file(TextFile& stream, const char* name);

// Deletes the file create_results_file made, if it still stands at its
// name, and ends the turn.
void remove_results_file();

// The break path's step: the same, async-signal-safe.
void remove_results_file_on_break() noexcept;

// One search and its report: what of its results file is left when it
// ends goes, and its turn ends with it, however the report ended.
class ResultsFileScope {
 public:
  ResultsFileScope() = default;
  ~ResultsFileScope() { remove_results_file(); }
  ResultsFileScope(const ResultsFileScope&) = delete;
  ResultsFileScope& operator=(const ResultsFileScope&) = delete;
};

}  // namespace zephran::data
