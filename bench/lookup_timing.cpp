// One lookup timed as the program makes it (fetch, then the results file
// deleted), the same source on this machine and in a web page, so that the
// two can be set side by side.
//   lookup_timing FOLDER WORD LOOKUPS
// Prints the mean time of LOOKUPS lookups after a first one, in
// microseconds (a page's clock is too coarse to time one), and the matches.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "lookup/search.h"
#include "state/state.h"
#include "support/letter_key.h"

int main(int argc, char** argv) {
  if (argc != 4 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: lookup_timing FOLDER WORD LOOKUPS (FOLDER holding the nine lists)\n");
    return 2;
  }
  zephran::testing::enter(argv[2]);
  const std::int16_t entry_length = zephran::state.length;
  const int lookups = std::max(1, std::atoi(argv[3]));
  zephran::SearchResult result;
  const auto look_up = [entry_length, &result] {
    zephran::state.length = entry_length;  // fetch leaves the length of the last line keyed
    result = zephran::fetch();
    ::unlink(zephran::results_file);
  };
  look_up();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lookups; ++i) look_up();
  const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  if (result.outcome != zephran::Outcome::searched) {
    std::fprintf(stderr, "lookup_timing: the list could not be searched\n");
    return 1;
  }
  std::printf("%.1f us per lookup, %d matches\n", elapsed.count() / lookups, zephran::state.g);
  return 0;
}
