// Holds the working folder's turn for folder_turn_win32_test, by making the
// results file: says so with the file holder-ready, and ends its turn a
// while after the file go appears.
#include <windows.h>

#include <filesystem>

#include "data/results_file.h"
#include "support/scratch_folder.h"

int main() {
  namespace fs = std::filesystem;
  zephran::data::TextFile results;
  if (zephran::data::create_results_file(results, "output") != zephran::data::Created::file) return 1;
  results.close();
  zephran::testing::write_file("holder-ready", "");
  while (!fs::exists("go")) Sleep(10);
  Sleep(200);  // a turn taken meanwhile would not have waited
  zephran::testing::write_file("holder-done", "");
  zephran::data::remove_results_file();
  return 0;
}
