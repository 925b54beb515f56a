// The Windows side of the results file: copies in one folder take turns
// (a process of their own holds one), and a name taken from a file that is
// open through another of its names leaves nothing behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <thread>

#include "data/results_file.h"
#include "support/scratch_folder.h"

namespace zephran::data {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::write_file;

// turn_holder.exe, built beside this test.
std::string holder_program() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return (fs::path(std::string(path, length)).parent_path() / "turn_holder.exe").string();
}

// Started in the working folder; back once it holds the folder's turn.
PROCESS_INFORMATION start_holder() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  std::string command = "\"" + holder_program() + "\"";
  EXPECT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder));
  for (int waited = 0; waited < 1000 && !fs::exists("holder-ready"); ++waited) Sleep(10);
  EXPECT_TRUE(fs::exists("holder-ready"));
  return holder;
}

DWORD end_of(PROCESS_INFORMATION& holder) {
  WaitForSingleObject(holder.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(holder.hProcess, &status);
  CloseHandle(holder.hThread);
  CloseHandle(holder.hProcess);
  return status;
}

TEST(FolderTurnTest, CopiesInOneFolderTakeTurnsAtTheResultsFile) {
  const testing::ScratchFolder folder("turns");
  TextFile results;
  // The holder ends its turn a while after it is let go.
  PROCESS_INFORMATION holder = start_holder();
  write_file("go", "");
  ASSERT_EQ(create_results_file(results, "output"), Created::file);
  EXPECT_TRUE(fs::exists("holder-done")) << "the turn was taken while the other held it";
  results.close();
  remove_results_file();
  EXPECT_EQ(end_of(holder), 0u);
  for (const char* name : {"go", "holder-ready", "holder-done"}) fs::remove(name);

  // A holder that is killed holding it: the turn ends with the process.
  holder = start_holder();
  std::thread killer([&holder] {
    Sleep(200);
    write_file("killing", "");
    TerminateProcess(holder.hProcess, 9);
  });
  ASSERT_EQ(create_results_file(results, "output"), Created::file);
  EXPECT_TRUE(fs::exists("killing")) << "the turn was taken while the other held it";
  results.close();
  remove_results_file();
  killer.join();
  EXPECT_EQ(end_of(holder), 9u);
  for (const char* name : {"holder-ready", "killing"}) fs::remove(name);
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(WindowsResultsFileTest, ANameTakenFromAFileOpenElsewhereLeavesNothingBehind) {
  const testing::ScratchFolder folder("results");
  write_file("smallws", "tea\n");
  TextFile list;
  ASSERT_TRUE(list.open_for_reading("smallws"));  // as the search reads it
  fs::create_hard_link("smallws", "output");
  TextFile results;
  ASSERT_EQ(create_results_file(results, "output"), Created::file);
  results.write_text("tea\n");
  ASSERT_TRUE(results.close());
  list.close();
  EXPECT_EQ(file_bytes("smallws"), "tea\n");
  EXPECT_EQ(fs::hard_link_count("smallws"), 1u);
  end_results_turn();
  ASSERT_TRUE(reopen_results_file(results));
  results.close();
  remove_results_file();
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(WindowsResultsFileTest, AReadOnlyFileIsRefusedAndLeftAlone) {
  const testing::ScratchFolder folder("results");
  write_file("output", "keep\r\n");
  ASSERT_TRUE(SetFileAttributesA("output", FILE_ATTRIBUTE_READONLY));
  TextFile results;
  EXPECT_EQ(create_results_file(results, "output"), Created::refused);
  EXPECT_EQ(file_bytes("output"), "keep\r\n");
  remove_results_file_on_break();
  EXPECT_EQ(file_bytes("output"), "keep\r\n");
  SetFileAttributesA("output", FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace zephran::data
