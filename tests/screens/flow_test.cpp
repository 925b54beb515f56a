// The dialogue driven through a model of the screen: texts at their rows
// and columns, menus that redraw on any other key, keys typed ahead, and
// the word loop flowing down the screen.
#include "screens/flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "state/state.h"
#include "support/golden_screens.h"
#include "support/scoped_state.h"
#include "support/scratch_folder.h"
#include "support/screen_model.h"
#include "support/shown.h"
#include "support/word_lists.h"

namespace zephran {
namespace {

using testing::golden_screen;
using testing::ScreenModel;
using testing::ScriptEnded;
using testing::shown_text;
using testing::without_trailing_blanks;
using testing::write_file;

namespace fs = std::filesystem;

// A working directory holding the nine word lists, for the length of a test.
class WordListFolder {
 public:
  WordListFolder() {
    for (const std::string& name : testing::list_names) write_file(name, "");
    write_file("smallws", "tea\neat\nate\nabc\nacb\nbac\nbca\ncab\ncba\nabc\nacb\nbac\nbca\n");
    write_file("5words", "llama\n");
    std::string letters = "abcd", orderings;
    do orderings += letters + "\n";
    while (std::next_permutation(letters.begin(), letters.end()));
    write_file("4words", orderings);
    write_file("bigwords", "anagramming\n");
  }
  bool holds_results_file() const { return fs::exists(folder_.path() / shown_text("results_file")); }

 private:
  testing::ScratchFolder folder_{"flow"};
};

class FlowTest : public ::testing::Test {
 protected:
  // Runs the whole program on the scripted input; true if it ended by itself.
  bool run() {
    try {
      run_cycles();
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }

  testing::ScopedState state_;
  WordListFolder lists;
  ScreenModel screen;
  console::BackendOverride route{screen};
};

TEST_F(FlowTest, TitleScreenWaitsForAKeyWithItsTextsInPlace) {
  screen.type_keys({'x'});
  EXPECT_FALSE(run());
  const auto& title = screen.screens_at_key_reads().at(0);
  EXPECT_EQ(without_trailing_blanks(title.rows), golden_screen("title"));
  EXPECT_EQ(title.row, 22);
  EXPECT_EQ(title.column, 53);
}

TEST_F(FlowTest, WordCountMenuRedrawsOnEveryKeyButADigitOneToFive) {
  // 0 and 72 are what a cursor key gives; each is judged as a key of its own.
  screen.type_keys({'0', '6', 'a', ' ', 13, 27, 0, 72, '3'});
  try {
    stringnum();
  } catch (const ScriptEnded&) {
    FAIL() << "the menu asked for a key after the digit";
  }
  EXPECT_EQ(state.n, 3);
  EXPECT_EQ(screen.clears(), 9);
  for (const auto& shown : screen.screens_at_key_reads()) {
    EXPECT_EQ(shown.rows[9].substr(19, 37), shown_text("number_question"));
    EXPECT_EQ(shown.rows[11].substr(34, 6), shown_text("number_1"));
    EXPECT_EQ(shown.rows[15].substr(34, 7), shown_text("number_5"));
    EXPECT_EQ(shown.row, 16);
    EXPECT_EQ(shown.column, 42);
  }
}

TEST_F(FlowTest, AgainOrExitMenuTakesOnlyOneOrTwo) {
  struct Case {
    std::initializer_list<int> keys;
    Decision decision;
    int draws;
  } cases[] = {
      {{'2'}, Decision::exit, 1},
      {{'1'}, Decision::more_words, 1},
      {{'3', 'x', 0, 80, 27, '2'}, Decision::exit, 6},
  };
  for (const Case& c : cases) {
    ScreenModel menu;
    console::BackendOverride to_menu{menu};
    menu.type_keys(c.keys);
    std::strcpy(state.string, "leftover\n");
    EXPECT_EQ(choice(), c.decision);
    EXPECT_EQ(menu.clears(), c.draws);
    const auto& shown = menu.screens_at_key_reads().back();
    EXPECT_EQ(shown.rows[9].substr(24, 22), shown_text("again_question"));
    EXPECT_EQ(shown.rows[11].substr(24, 29), shown_text("again_more"));
    EXPECT_EQ(shown.rows[12].substr(24, 19), shown_text("again_exit"));
    const bool emptied = std::all_of(std::begin(state.string), std::end(state.string), [](char c) { return c == 0; });
    EXPECT_EQ(emptied, c.decision == Decision::more_words);
  }
}

TEST_F(FlowTest, KeysTypedAheadGoToTheNextRead) {
  // The title takes the 0 of a cursor key; the menu redraws on its scan code
  // and then takes the 3 typed at once behind it.
  screen.type_keys({0, 72, '3'});
  EXPECT_FALSE(run());
  EXPECT_EQ(state.n, 3);
  EXPECT_EQ(screen.screens_at_key_reads().size(), 3u);
}

TEST_F(FlowTest, WordLoopFlowsDownTheScreenFromRowTwo) {
  screen.type_keys({'x', '4'});
  screen.type_line("Tea");
  screen.type_line("");
  screen.type_line("qqq");
  screen.type_line("LLamA");
  screen.type_keys({'x'});
  EXPECT_FALSE(run());
  const auto& done = screen.screens_at_key_reads().at(2);
  const std::string blank(80, ' ');
  EXPECT_EQ(done.rows[0], blank);
  const std::string expected[] = {
      shown_text("entry_prompt", {"1"}) + " Tea",
      shown_text("answers_header"),
      "tea     eat     ate",
      "",
      shown_text("entry_prompt", {"2"}) + " ",
      shown_text("answers_header"),
      shown_text("no_entry"),
      "",
      shown_text("entry_prompt", {"3"}) + " qqq",
      shown_text("answers_header"),
      shown_text("no_match"),
      "",
      shown_text("entry_prompt", {"4"}) + " LLamA",
      shown_text("answers_header"),
      "llama",
      "",
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    std::string want = expected[i];
    want.resize(80, ' ');
    EXPECT_EQ(done.rows[i + 1], want) << "row " << i + 2;
  }
  EXPECT_EQ(done.rows[22].substr(26, 24), shown_text("completed"));
  EXPECT_EQ(done.rows[23].substr(26, 25), shown_text("press_any_key"));
  EXPECT_EQ(done.row, 24);
  EXPECT_EQ(done.column, 52);
  EXPECT_FALSE(lists.holds_results_file());
}

TEST_F(FlowTest, CompletionLinesOverwriteOnlyTheirOwnColumns) {
  // Twenty-four answers to each entry take three rows, so five entries
  // scroll the screen and leave answers on the rows of the completion lines.
  screen.type_keys({'x', '5'});
  for (int i = 0; i < 5; ++i) screen.type_line("dcba");
  screen.type_keys({'x'});
  EXPECT_FALSE(run());
  const auto& done = screen.screens_at_key_reads().at(2);
  // The two completion lines are the last texts placed before the key wait.
  ScreenModel::Rows want = screen.screens_before_moves().at(done.moves - 2).rows;
  EXPECT_NE(want[22].substr(0, 26), std::string(26, ' ')) << "the word loop should reach row 23";
  EXPECT_NE(want[0].substr(0, 5), "Enter") << "the word loop should scroll";
  want[22].replace(26, 24, shown_text("completed"));
  want[23].replace(26, 25, shown_text("press_any_key"));
  EXPECT_EQ(done.rows, want);
}

TEST_F(FlowTest, MoreWordsStartsAgainAtTheTitleAndNumbersFromOne) {
  screen.type_keys({'x', '2'});
  screen.type_line("Tea");
  screen.type_line("abc");
  screen.type_keys({'x', '1', 'x', '1'});
  screen.type_line("eat");
  screen.type_keys({'x', '2'});
  EXPECT_TRUE(run());
  const auto& reads = screen.screens_at_key_reads();
  ASSERT_EQ(reads.size(), 8u);
  EXPECT_EQ(reads[4].rows[7].substr(26, 19), shown_text("title"));
  EXPECT_EQ(reads[6].rows[1].substr(0, 34), shown_text("entry_prompt", {"1"}) + " eat");
  EXPECT_EQ(reads[6].rows[3].substr(0, 19), "tea     eat     ate");
  EXPECT_EQ(reads[6].rows[5], std::string(80, ' '));
}

TEST_F(FlowTest, ClosingNoticeStaysWithTheCursorBehindThanks) {
  screen.type_keys({'x', '1'});
  screen.type_line("tea");
  screen.type_keys({'x', '2'});
  EXPECT_TRUE(run());
  std::vector<std::string> shown;
  for (int row = 1; row <= ScreenModel::rows; ++row) shown.push_back(screen.row(row));
  EXPECT_EQ(without_trailing_blanks(shown), golden_screen("closing"));
  EXPECT_EQ(screen.cursor_row(), 18);
  EXPECT_EQ(screen.cursor_column(), 37);
}

}  // namespace
}  // namespace zephran
