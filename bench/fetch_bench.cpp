// One lookup (fetch) against word lists built from wamerican-insane and
// against a synthetic list of about 100 MB, each next to its floor: one
// plain read pass over the same file. bench/run builds the lists first.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lookup/entry.h"
#include "lookup/search.h"
#include "screens/state.h"

namespace {

// "insane" holds the nine lists of wamerican-insane; "synthetic" holds the
// large list under all nine names; "empty" nine empty lists.
std::string lists_folder(const char* set) {
  const char* root = std::getenv("ZEPHRAN_BENCH_LISTS");
  return std::string(root != nullptr ? root : ZEPHRAN_BENCH_LISTS) + "/" + set;
}

bool enter_folder(benchmark::State& state, const char* set) {
  const std::string folder = lists_folder(set);
  if (::chdir(folder.c_str()) == 0) return true;
  state.SkipWithError(("no word lists in " + folder + ": run bash bench/run").c_str());
  return false;
}

std::int64_t file_size(const char* name) {
  struct stat status;
  return ::stat(name, &status) == 0 ? status.st_size : 0;
}

// Lower-cases and keys a word as getstring does, without the console.
void enter(const char* word) {
  using namespace zephran;
  std::memset(string, 0, sizeof string);
  std::size_t size = 0;
  for (; word[size] != '\0' && size < longest_entry; ++size) {
    string[size] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[size])));
  }
  string[size] = '\n';
  std::memcpy(copy, string, sizeof copy);
  sort();
  std::memcpy(prime, copy, sizeof prime);
}

// The floor: read(2) through the list with the buffer size the text files
// use, counting line ends as wc -l does. Returns the number of lines, -1
// when the list cannot be opened.
std::int64_t read_through(const char* list) {
  static char block[64 * 1024];
  const int descriptor = ::open(list, O_RDONLY);
  if (descriptor < 0) return -1;
  std::int64_t lines = 0;
  ssize_t got;
  while ((got = ::read(descriptor, block, sizeof block)) > 0) lines += std::count(block, block + got, '\n');
  ::close(descriptor);
  return lines;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One lookup per iteration, as the program makes it: fetch, then the
// results file deleted as the report does. Each iteration also times a read
// pass over the same list, so that vs_floor compares the two under the same
// conditions.
void fetch_entry(benchmark::State& state, const char* set, const char* word) {
  if (!enter_folder(state, set)) return;
  enter(word);
  const std::int16_t entry_length = zephran::length;
  const char* list = zephran::word_list_for(entry_length);
  double lookups = 0;
  double floors = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    zephran::length = entry_length;  // fetch leaves the length of the last line keyed
    zephran::fetch();
    ::unlink(zephran::results_file);
    const double lookup = seconds_since(start);
    const auto floor_start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(read_through(list));
    floors += seconds_since(floor_start);
    lookups += lookup;
    state.SetIterationTime(lookup);
  }
  if (zephran::outcome != zephran::Outcome::searched) {
    state.SkipWithError("the list could not be searched");
    return;
  }
  state.counters["matches"] = zephran::g;
  state.counters["vs_floor"] = lookups / floors;
  state.SetBytesProcessed(state.iterations() * file_size(list));
  state.SetLabel(list);
}

void read_pass(benchmark::State& state, const char* set, const char* list) {
  if (!enter_folder(state, set)) return;
  std::int64_t lines = 0;
  for (auto _ : state) {
    lines = read_through(list);
    benchmark::DoNotOptimize(lines);
  }
  if (lines < 0) {
    state.SkipWithError("cannot open the list");
    return;
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(state.iterations() * file_size(list));
  state.SetLabel(list);
}

// Each lookup and its floor under the same name, so that they pair up.
#define LOOKUP(name, set, word, list)                                                              \
  BENCHMARK_CAPTURE(fetch_entry, name, set, word)->UseManualTime()->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(read_pass, name, set, list)->Unit(benchmark::kMicrosecond)

LOOKUP(insane_5words, "insane", "ltsae", "5words");
LOOKUP(insane_10wrds, "insane", "elbmarcsnu", "10wrds");
LOOKUP(insane_bigwords, "insane", "noitavresnoc", "bigwords");
LOOKUP(synthetic_5_letters, "synthetic", "ltsae", "5words");
LOOKUP(synthetic_12_letters, "synthetic", "noitavresnoc", "bigwords");
// What every lookup costs besides its list: opening it, making and deleting
// the results file.
LOOKUP(empty_list, "empty", "ltsae", "5words");

}  // namespace
