// The results file: made afresh by the search, read back and deleted by the
// report, removed by a break; copies of the program in one folder take
// turns from a search to the end of its report.
#pragma once

#include "data/textfile.h"

namespace zephran::data {

// Makes name afresh and opens stream on it to write. False when what
// stands there is not ours to replace; it is then left as it was.
bool create_results_file(TextFile& stream, const char* name);

// Opens stream on name to read, only if it still is the file that
// create_results_file made last.
bool reopen_results_file(TextFile& stream, const char* name);

// Deletes the file create_results_file made, if it still stands at its name.
void remove_results_file();

// The break path's step: the same, async-signal-safe.
void remove_results_file_on_break() noexcept;

// This process's turn in the working folder, waited for, for as long as
// it lives. A folder that cannot be held is searched without one.
class FolderTurn {
 public:
  FolderTurn();
  ~FolderTurn();
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;

 private:
  int turn_;
};

}  // namespace zephran::data
