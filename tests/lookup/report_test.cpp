// How each way a search can end reaches the screen: the outcome the search
// hands on, and the whole screen the report draws for it.
#include "lookup/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "data/system_calls.h"
#include "lookup/entry.h"
#include "lookup/search.h"
#include "state/state.h"
#include "support/failing_disk.h"
#include "support/scoped_state.h"
#include "support/scratch_folder.h"
#include "support/screen_model.h"
#include "support/seams.h"
#include "support/shown.h"

namespace zephran {
namespace {

namespace fs = std::filesystem;
using testing::shown_line;
using testing::shown_text;
using testing::write_file;

// The entry keyed as getstring leaves it.
void enter(const std::string& characters) {
  // Zeroing first leaves a zero byte behind the line end written below. The characters must leave
  // room in state.string for both, as no length is checked here.
  std::memset(state.string, 0, sizeof state.string);
  std::memcpy(state.string, characters.data(), characters.size());
  state.string[characters.size()] = '\n';
  // sort works on state.copy in place, so the entry has to be there before the call and its key is
  // taken to state.prime after it. The entry as typed stays in state.string.
  std::memcpy(state.copy, state.string, sizeof state.copy);
  sort();
  std::memcpy(state.prime, state.copy, sizeof state.prime);
}

struct OutcomeCase {
  const char* name;
  const char* entry;
  std::function<void()> arrange;  // what the folder is like for the search
  Outcome outcome;
  std::string answer_row;  // the row under the header
  // What stands under the results file's name once the report is over; not_found means that
  // nothing does.
  fs::file_type output_left;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the object's bytes.
void PrintTo(const OutcomeCase& row, std::ostream* out) { *out << row.name; }

// With no room at all, even the 15 bytes of tea, eat and ate with their CR LF ends do not fit.
void fill_the_disk() {
  testing::room_left = 0;
  data::system_calls.write = testing::write_until_full;
}

#ifndef _WIN32
// A file system that gives no locks.
void no_locks() {
  data::system_calls.flock = [](int, int) {
    errno = ENOLCK;
    return -1;
  };
}
#endif

// Only smallws is ever written, so the four letters of dogs select a list that is not there.
// Answers stand eight columns apart, so each three-letter word is followed by five blanks.
const OutcomeCase cases[] = {
    {"no_entry", "", [] { write_file(shown_text("results_file"), "left from before\r\n"); }, Outcome::no_entry,
     shown_text("no_entry"), fs::file_type::regular},
    {"searched", "eat", [] {}, Outcome::searched, "tea     eat     ate", fs::file_type::not_found},
    {"searched_without_match", "tee", [] {}, Outcome::searched, shown_text("no_match"), fs::file_type::not_found},
    {"list_unreadable", "dogs", [] {}, Outcome::list_unreadable, shown_text("list_unreadable", {"4words"}),
     fs::file_type::not_found},
    {"results_not_made", "eat", [] { fs::create_directory(shown_text("results_file")); }, Outcome::results_not_made,
     shown_text("results_not_made"), fs::file_type::directory},
#ifndef _WIN32
    {"results_no_turn", "eat", no_locks, Outcome::results_no_turn, shown_text("results_no_turn"),
     fs::file_type::not_found},
#endif
    {"results_cut_short", "eat", fill_the_disk, Outcome::results_cut_short, shown_text("results_cut_short"),
     fs::file_type::not_found},
};

class OutcomeTest : public ::testing::TestWithParam<OutcomeCase> {
 protected:
  void SetUp() override { write_file("smallws", "tea\neat\nate\n"); }

  testing::ScopedState state_;
  testing::ScopedSystemCalls seam_;
  testing::ScratchFolder folder_{"report"};
  testing::ScreenModel screen_;
  // Declared after screen_, which it refers to, so that it is destroyed first.
  console::BackendOverride route_{screen_};
};

TEST_P(OutcomeTest, SearchHandsItOnAndTheReportShowsIt) {
  const OutcomeCase& row = GetParam();
  row.arrange();
  enter(row.entry);
  const SearchResult result = fetch();
  // The full disk is meant for the search alone; the report runs with the real write. A replaced
  // flock stays in place.
  data::system_calls.write = ::write;
  EXPECT_EQ(result.outcome, row.outcome);

  report(result);
  testing::ScreenModel::Rows expected;
  expected.fill(std::string(console::screen_columns, ' '));
  expected[0].replace(0, 25, shown_text("answers_header"));
  // As many blanks go as characters come, so the row keeps its full width for the comparison.
  expected[1].replace(0, row.answer_row.size(), row.answer_row);
  for (int r = 1; r <= console::screen_rows; ++r) EXPECT_EQ(screen_.row(r), expected[r - 1]) << "row " << r;

  // Looked at only after the report, since the name may last until then. symlink_status judges the
  // name itself and follows no link.
  EXPECT_EQ(fs::symlink_status(shown_text("results_file")).type(), row.output_left);
  EXPECT_FALSE(state.sp.is_open());
  EXPECT_EQ(std::string(state.string, sizeof state.string), std::string(sizeof state.string, '\0'));
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryOutcome, OutcomeTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen that keeps every text written, beyond what 25 rows can show.
class Transcript : public testing::ScreenModel {
 public:
  void put(const char* bytes, std::size_t count) override { text.append(bytes, count); }
  std::string text;
};

// g stops at its largest value instead of going round to 0 (65,536 copies)
// or 1 (65,537), and the report lists every copy either way.
TEST(ReportTest, ListsEveryCopyOfAWordThatStandsMoreOftenThanGCounts) {
  const testing::ScopedState state_guard;
  const testing::ScratchFolder folder("report");
  for (const std::size_t copies : {65536u, 65537u}) {
    SCOPED_TRACE(copies);
    std::string lines;
    for (std::size_t i = 0; i < copies; ++i) lines += "tea\n";
    write_file("smallws", lines);
    // Made anew for each count, so the second comparison does not see the first one's text.
    Transcript screen;
    const console::BackendOverride route(screen);
    enter("eat");
    report(fetch());
    std::string expected = shown_line("answers_header");
    for (std::size_t i = 0; i < copies; ++i) expected += "tea\t";
    // The tabs are compared as written, not as columns. EXPECT_TRUE with the first 80 characters
    // keeps a failure from printing over 262,144 bytes.
    EXPECT_TRUE(screen.text == expected + "\n") << screen.text.substr(0, 80);
  }
}

}  // namespace
}  // namespace zephran
