// What the fault tests share: a working folder of word lists, the word
// loop run on a model of the screen, the answers it showed, and a hook that
// runs between the search and the report, where another program might
// strike.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/system_calls.h"
#include "screens/flow.h"
#include "state/state.h"
#include "support/scoped_state.h"
#include "support/scratch_folder.h"
#include "support/screen_model.h"
#include "support/seams.h"
#include "support/word_lists.h"

namespace zephran::faults {

using testing::file_bytes;
using testing::shown_line;
using testing::shown_text;
using testing::write_file;

namespace fs = std::filesystem;

// A screen that calls a hook when the report starts, after the search has
// closed its files: the report's first text is its header.
class WatchedScreen : public testing::ScreenModel {
 public:
  std::function<void()> on_report;

  void put(const char* bytes, std::size_t count) override {
    if (on_report && std::string(bytes, count) == shown_line("answers_header")) on_report();
    ScreenModel::put(bytes, count);
  }
};

// Each test runs in a folder of its own holding word lists with a few words.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : testing::list_names) write_file(name, "");
    write_file("smallws", "tea\neat\nate\n");
    write_file("5words", "lemon\nmelon\n");
  }
  testing::ScopedState state_;
  testing::ScopedSystemCalls seam;  // what a test puts in the seam goes when it ends

  static bool results_file_left() { return fs::exists(fs::symlink_status(shown_text("results_file"))); }

  // Runs one batch through the word loop and the completion screen and
  // returns, for each entry, the row below its "Possible answers include:".
  std::vector<std::string> answers_to(const std::vector<std::string>& entries) {
    for (const auto& entry : entries) screen.type_line(entry);
    screen.type_keys({'x', '2'});
    state.n = static_cast<std::int16_t>(entries.size());
    body();
    return answer_rows();
  }

  // The screen as the completion screen's key wait found it.
  std::vector<std::string> answer_rows() const {
    const auto& rows = screen.screens_at_key_reads().at(0).rows;
    std::vector<std::string> answers;
    for (int row = 0; row + 1 < console::screen_rows; ++row) {
      if (rows[row].substr(0, 25) != shown_text("answers_header")) continue;
      std::string answer = rows[row + 1];
      answer.erase(answer.find_last_not_of(' ') + 1);
      answers.push_back(answer);
    }
    return answers;
  }

  testing::ScratchFolder folder_{"faults"};
  WatchedScreen screen;
  console::BackendOverride route{screen};
};

}  // namespace zephran::faults
