// The results file as only the search's own: read back and removed only
// while it is the file the search made, on a break too; and the turn that
// copies of the program in one folder take.
#include "data/results_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scratch_folder.h"

namespace zephran::data {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::write_file;

class ResultsFileTest : public ::testing::Test {
 protected:
  testing::ScratchFolder folder_{"results"};
  TextFile file_;
};

TEST_F(ResultsFileTest, ReadsBackAndRemovesOnlyTheFileItMade) {
  ASSERT_EQ(create_results_file(file_, "output"), Created::file);
  file_.write_text("tea\n");
  ASSERT_TRUE(file_.close());
  ASSERT_TRUE(reopen_results_file(file_, "output"));
  EXPECT_EQ(file_.read_char(), 't');
  file_.close();

  // Another program's file put in its place: neither read nor removed.
  write_file("theirs", "x\r\n");
  fs::rename("theirs", "output");
  EXPECT_FALSE(reopen_results_file(file_, "output"));
  EXPECT_FALSE(file_.is_open());
  remove_results_file();
  remove_results_file_on_break();
  EXPECT_EQ(file_bytes("output"), "x\r\n");
}

TEST_F(ResultsFileTest, TheBreakPathRemovesTheFileMadeAndNothingElse) {
  ASSERT_EQ(create_results_file(file_, "output"), Created::file);
  file_.write_text("tea\n");  // still open, as when a break cuts the search short
  remove_results_file_on_break();
  EXPECT_FALSE(fs::exists("output"));
  file_.close();

  // Once it is gone, or when nothing was made, a later file there stays.
  write_file("output", "later\r\n");
  remove_results_file_on_break();
  EXPECT_EQ(file_bytes("output"), "later\r\n");
  fs::remove("output");
  fs::create_directory("output");
  EXPECT_EQ(create_results_file(file_, "output"), Created::refused);
  fs::remove("output");
  write_file("output", "after a refusal\r\n");
  remove_results_file_on_break();
  EXPECT_EQ(file_bytes("output"), "after a refusal\r\n");
  EXPECT_FALSE(reopen_results_file(file_, "output"));
}

// Windows has no fork: its turns are tested with a process of their own
// (tests/windows/folder_turn_win32_test.cpp).
#ifndef _WIN32
// A child that makes the results file, and with it holds the turn, until
// it is told to go: closing `go` lets it end its turn, killing it ends the
// turn with the process and leaves its file behind.
struct TurnHolder {
  pid_t pid = -1;
  int go = -1;
};

TurnHolder hold_turn_in_child() {
  int ready[2];
  int go[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(go[1]);
    TextFile file;
    if (create_results_file(file, "output") != Created::file) _exit(1);
    file.write_text("holder's\n");
    file.close();
    close(ready[1]);  // the turn is ours
    char byte;
    while (read(go[0], &byte, 1) > 0) {
    }
    usleep(200 * 1000);  // a turn taken meanwhile would not have waited
    write_file("holder-done", "");
    remove_results_file();
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char byte;
  while (read(ready[0], &byte, 1) > 0) {
  }
  close(ready[0]);
  return {pid, go[1]};
}

TEST_F(ResultsFileTest, CopiesInOneFolderTakeTurnsAtTheResultsFile) {
  // The holder ends its turn a while after it is let go.
  TurnHolder holder = hold_turn_in_child();
  close(holder.go);
  ASSERT_EQ(create_results_file(file_, "output"), Created::file);
  EXPECT_TRUE(fs::exists("holder-done")) << "the turn was taken while the other held it";
  file_.close();
  EXPECT_EQ(file_bytes("output"), "");
  remove_results_file();
  waitpid(holder.pid, nullptr, 0);
  fs::remove("holder-done");

  // A holder that is killed holding it: the turn ends with the process, and
  // the file it leaves, which nobody holds, is replaced.
  holder = hold_turn_in_child();
  const pid_t killer = fork();
  if (killer == 0) {
    usleep(200 * 1000);
    write_file("killing", "");
    kill(holder.pid, SIGKILL);
    _exit(0);
  }
  ASSERT_EQ(create_results_file(file_, "output"), Created::file);
  EXPECT_TRUE(fs::exists("killing")) << "the turn was taken while the other held it";
  file_.close();
  EXPECT_EQ(file_bytes("output"), "");
  remove_results_file();
  int status = 0;
  waitpid(holder.pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  close(holder.go);
  waitpid(killer, nullptr, 0);
  fs::remove("killing");
  EXPECT_TRUE(fs::is_empty(folder_.path()));
}
#endif
}  // namespace
}  // namespace zephran::data
