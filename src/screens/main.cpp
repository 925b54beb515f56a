// ZEPHRAN: unscrambles words against the nine word lists in the working
// directory.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "console/console.h"
#include "console/standard_descriptors.h"
#include "data/results_file.h"
#include "lookup/search.h"
#include "screens/flow.h"

namespace {

// Without a single word list every answer would be a failure message, so
// the program says what it needs instead of starting its screens.
void explain_missing_word_lists() {
  std::error_code error;
  const std::string here = std::filesystem::current_path(error).string();
  std::fprintf(stderr, "zephran: no word list found in %s\n", error ? "the working directory" : here.c_str());
  std::fprintf(stderr, "zephran: it reads these files from its working directory:");
  for (const char* name : zephran::word_lists) std::fprintf(stderr, " %s", name);
  std::fprintf(
      stderr,
      "\nzephran: build them there with 'zephran-lists' (from /usr/share/dict/american-english),\n"
      "zephran: or run 'bash scripts/start' in the source folder, which builds them and starts the program.\n");
}

}  // namespace

int main() {
  zephran::console::open_missing_standard_descriptors();
  if (!zephran::any_word_list_present()) {
    explain_missing_word_lists();
    return 1;
  }
  // Past a file size limit (ulimit -f) a write to the results file then
  // fails as on a full disk, which a search survives, rather than ending
  // the program with the terminal still in its mode.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // A break ends the program at once, wherever it is, and takes the
  // results file of a search or report it cut short with it.
  zephran::console::on_break(zephran::data::remove_results_file_on_break);
  zephran::console::Session session;
  // The closing notice, or a key read after the end of the input: the
  // program ends here either way, with status 0.
  session.end(session.run(zephran::run_cycles));
  return 0;
}
