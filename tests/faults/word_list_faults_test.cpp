// Word lists that fail while they are read, change under the search, or
// are not files at all: what the user sees, and that the batch goes on with
// nothing left behind.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "fault_scene.h"
#include "support/failing_disk.h"
#include "support/shown.h"

namespace zephran::faults {
namespace {

using testing::bytes_before_error;
using testing::read_then_fail;
using testing::shown_text;

TEST_F(FaultTest, ReadErrorInTheMiddleOfAListEndsItsScanQuietly) {
  // The list is "tea\neat\nate\n"; the line the error cuts is dropped.
  const struct {
    std::size_t readable;
    std::string answers;
  } cases[] = {
      {0, shown_text("no_match")},
      {6, "tea"},
      {8, "tea     eat"},
      {12, "tea     eat     ate"},  // every byte read, then an error in place of the end
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.readable);
    bytes_before_error = row.readable;
    data::system_calls.read = read_then_fail;
    screen.on_report = [] { data::system_calls.read = ::read; };  // the list heals before the next entry
    EXPECT_EQ(answers_to({"eat", "ate"}), (std::vector<std::string>{row.answers, "tea     eat     ate"}));
    EXPECT_FALSE(results_file_left());
    EXPECT_FALSE(state.fp.is_open());
    EXPECT_FALSE(state.sp.is_open());
    screen = {};
  }
}

// What another program does to the list once the search has read its first
// bytes: the open list is read on as the system keeps it.
std::function<void()> after_first_read;
ssize_t small_reads_with_a_change(int descriptor, void* bytes, std::size_t count) {
  const ssize_t got = ::read(descriptor, bytes, std::min<std::size_t>(count, 4));
  if (after_first_read) std::exchange(after_first_read, nullptr)();
  return got;
}

TEST_F(FaultTest, ListChangedWhileItIsSearched) {
  const struct {
    const char* what;
    std::function<void()> change;
    const char* answers;
  } cases[] = {
      {"deleted: the open list is read to its end", [] { fs::remove("smallws"); }, "tea     eat     ate"},
      {"replaced: the open list is the old one",
       [] {
         write_file("new", "ate\n");
         fs::rename("new", "smallws");
       },
       "tea     eat     ate"},
      {"emptied: its end comes early", [] { fs::resize_file("smallws", 0); }, "tea"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    write_file("smallws", "tea\neat\nate\n");
    after_first_read = row.change;
    data::system_calls.read = small_reads_with_a_change;
    EXPECT_EQ(answers_to({"eat"}), std::vector<std::string>{row.answers});
    EXPECT_FALSE(results_file_left());
    screen = {};
  }
}

TEST_F(FaultTest, ListDeletedBetweenEntriesIsNamedAndTheBatchGoesOn) {
  screen.on_report = [] { fs::remove("smallws"); };
  EXPECT_EQ(
      answers_to({"eat", "ate", "lemon"}),
      (std::vector<std::string>{"tea     eat     ate", shown_text("list_unreadable", {"smallws"}), "lemon   melon"}));
  EXPECT_FALSE(results_file_left());
}

TEST_F(FaultTest, ListThatIsNoFileIsNamedAndNeverWaitedFor) {
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a folder", [] { fs::create_directory("smallws"); }},
      {"a FIFO with no writer", [] { ASSERT_EQ(mkfifo("smallws", 0600), 0); }},
      {"a link to nowhere", [] { fs::create_symlink("gone", "smallws"); }},
      {"a link to a folder",
       [] {
         fs::create_directory("folder");
         fs::create_symlink("folder", "smallws");
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    fs::remove_all("smallws");
    fs::remove_all("folder");
    row.make();
    EXPECT_EQ(answers_to({"eat", "lemon"}),
              (std::vector<std::string>{shown_text("list_unreadable", {"smallws"}), "lemon   melon"}));
    EXPECT_TRUE(fs::exists(fs::symlink_status("smallws"))) << "a list is never removed";
    EXPECT_FALSE(results_file_left());
    screen = {};
  }
}

TEST_F(FaultTest, FifoListWithAWriterIsRefusedToo) {
  // A writer that stops and closes would end the scan early; a writer that
  // stays would hang it. Neither happens: a FIFO is never read.
  fs::remove("smallws");
  ASSERT_EQ(mkfifo("smallws", 0600), 0);
  const int reader = open("smallws", O_RDONLY | O_NONBLOCK);  // lets the writer open at once
  const int writer = open("smallws", O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "eat\n", 4), 4);
  EXPECT_EQ(answers_to({"tea"}), std::vector<std::string>{shown_text("list_unreadable", {"smallws"})});
  close(writer);
  close(reader);
  EXPECT_FALSE(results_file_left());
}

}  // namespace
}  // namespace zephran::faults
