// One entry's search and report timed as the program makes them: fetch,
// then report, which reads the matches back and lets the results file go.
// On nine empty lists this is what the results file's calls cost (with the
// opening of an empty list); on the real lists, a whole lookup. It uses
// only what every build of the program has, so that bench/results_pair.sh
// can build it against an older tree and pair the two.
//   results_timing FOLDER WORD LOOKUPS
// Prints, on standard error, the median over 9 batches of the mean time
// of a lookup in microseconds; the report's text goes to standard output.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/results_file.h"
#include "lookup/report.h"
#include "lookup/search.h"
// The shared state's header moved between builds; either is the same state.
#if __has_include("state/state.h")
#include "state/state.h"
#else
#include "screens/state.h"
#endif
#include "support/letter_key.h"

int main(int argc, char** argv) {
  if (argc != 4 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: results_timing FOLDER WORD LOOKUPS (FOLDER holding the nine lists)\n");
    return 2;
  }
  zephran::testing::enter(argv[2]);
  const std::int16_t entry_length = zephran::state.length;
  const int lookups = std::max(1, std::atoi(argv[3]));
  const auto look_up = [entry_length] {
    zephran::state.length = entry_length;  // fetch leaves the length of the last line keyed
    const zephran::data::ResultsFileScope scope;
    zephran::report(zephran::fetch());
  };
  look_up();
  std::vector<double> batches;
  for (int batch = 0; batch < 9; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; ++i) look_up();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    batches.push_back(elapsed.count() / lookups);
  }
  std::sort(batches.begin(), batches.end());
  std::fprintf(stderr, "%.2f\n", batches[4]);
  return 0;
}
