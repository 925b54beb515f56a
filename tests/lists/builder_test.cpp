// zephran-lists run as a user runs it: the lists it writes from a small
// dictionary, and what it leaves when it cannot finish.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const list_names[] = {"smallws", "4words", "5words", "6wrds",   "7wrds",
                                  "8wrds",   "9wrds",  "10wrds", "bigwords"};

const std::string thirty_eight(38, 'w');
const std::string thirty_nine(39, 'w');

// Capitals (of any alphabet), possessives, repeats, a word too long, a word with a UTF-8
// letter, CR LF line ends, and lines no entry could ever match.
const std::string dictionary =
    "a\n"
    "Ann\n"
    "ann\n"
    "cat's\n"
    "cat\r\n"
    "tac\n"
    "cat\n"
    "NASA\n"
    "\xc3\x85ngstr\xc3\xb6m\n"
    "\n"
    "caf\xc3\xa9\r\n" +
    thirty_nine + "\n" + thirty_eight + "\n" +
    "it's\n"
    "tab\there\n"
    "\xff\xfe\n"
    "abcd";

class ListBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zephran-lists-XXXXXX";
    folder_ = mkdtemp(pattern);
    fs::create_directory(folder_ / "target");
    write("dictionary", dictionary);
    write("more", "tac\ndog\n");
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write(const fs::path& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::string read(const fs::path& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Runs the builder in the test's folder; its exit status, its output in out_ and err_.
  int run(const std::string& arguments, const std::string& shell_setup = "") {
    const std::string folder = "'" + folder_.string() + "'";
    const std::string command = "cd " + folder + " && " + shell_setup + " '" ZEPHRAN_LISTS "' " + arguments + " >" +
                                folder + "/stdout 2>" + folder + "/stderr";
    const int status = std::system(command.c_str());
    out_ = read("stdout");
    err_ = read("stderr");
    fs::remove(folder_ / "stdout");
    fs::remove(folder_ / "stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every file in the target folder with its bytes.
  std::map<std::string, std::string> target_files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder_ / "target"))
      files[entry.path().filename().string()] = entry.is_directory() ? "(a folder)" : read(entry.path());
    return files;
  }

  fs::path folder_;
  std::string out_;
  std::string err_;
};

TEST_F(ListBuilderTest, KeepsWhatAnEntryCanMatchInTheListForItsByteCount) {
  ASSERT_EQ(run("-o target dictionary more"), 0) << err_;
  std::map<std::string, std::string> expected;
  for (const char* name : list_names) expected[name] = "";
  expected["smallws"] = "a\nann\ncat\ntac\ndog\n";
  expected["4words"] = "abcd\n";
  expected["5words"] = "caf\xc3\xa9\n";  // four letters, five bytes
  expected["bigwords"] = thirty_eight + "\n";
  EXPECT_EQ(target_files(), expected);

  for (const char* line :
       {"dictionary: 17 lines, 7 words kept", "skipped 3 with capital letters", "skipped 2 possessives",
        "skipped 1 repeated", "skipped 1 longer than 38 bytes", "skipped 1 empty lines",
        "skipped 1 with control characters", "skipped 1 not valid UTF-8", "more: 2 lines, 1 words kept"})
    EXPECT_NE(out_.find(line), std::string::npos) << line << " in:\n" << out_;
}

TEST_F(ListBuilderTest, KeepsPossessivesWhenAsked) {
  ASSERT_EQ(run("--keep-possessives --output=target dictionary"), 0) << err_;
  EXPECT_EQ(read("target/4words"), "it's\nabcd\n");
  EXPECT_EQ(read("target/5words"), "cat's\ncaf\xc3\xa9\n");
}

TEST_F(ListBuilderTest, WritesIntoTheCurrentFolderByDefault) {
  ASSERT_EQ(run("../more", "cd target &&"), 0) << err_;
  EXPECT_EQ(read("target/smallws"), "tac\ndog\n");
  EXPECT_EQ(target_files().size(), 9u);
}

TEST_F(ListBuilderTest, UserFolderFollowsTheDataHome) {
  const std::string home = (folder_ / "home").string();
  const struct {
    std::string setup;
    fs::path folder;
  } cases[] = {
      {"HOME='" + home + "' XDG_DATA_HOME= ", folder_ / "home/.local/share/zephran"},
      {"HOME='" + home + "' XDG_DATA_HOME=relative ", folder_ / "home/.local/share/zephran"},
      {"HOME='" + home + "' XDG_DATA_HOME='" + (folder_ / "data").string() + "' ", folder_ / "data/zephran"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.setup);
    ASSERT_EQ(run("--user more", row.setup), 0) << err_;
    EXPECT_EQ(read(row.folder / "smallws"), "tac\ndog\n");
  }
  EXPECT_EQ(run("--user more", "HOME= XDG_DATA_HOME= "), 1);
  EXPECT_NE(err_.find("--user needs HOME"), std::string::npos) << err_;
  EXPECT_EQ(run("--user -o target more"), 2);
}

TEST_F(ListBuilderTest, FailuresLeaveTheOldListsAsTheyWere) {
  ASSERT_EQ(run("-o target more"), 0);
  const auto before = target_files();
  fs::create_directory(folder_ / "folder");
  // Enough words that bigwords outgrows a file size limit of a few blocks.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "abcdefghij" + std::to_string(10000 + i) + "\n";
  for (char& c : many) c = c >= '0' && c <= '9' ? static_cast<char>('a' + (c - '0')) : c;
  write("many", many);

  const struct {
    const char* what;
    std::string arguments;
    std::string setup;
    const char* message;
  } cases[] = {
      {"a missing dictionary", "-o target dictionary missing", "", "cannot read 'missing'"},
      {"a folder as dictionary", "-o target folder", "", "cannot read 'folder'"},
      {"a disk that fills up", "-o target many", "trap '' XFSZ; ulimit -f 8;", "cannot write 'target/bigwords'"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(run(row.arguments, row.setup), 1);
    EXPECT_NE(err_.find(row.message), std::string::npos) << err_;
    EXPECT_EQ(out_, "");
    EXPECT_EQ(target_files(), before);  // no list replaced, no temporary file left
  }
}

TEST_F(ListBuilderTest, RefusesATargetItCannotWrite) {
  write("file", "");
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"-o nowhere more", "cannot write to 'nowhere'"},
      {"-o file more", "cannot write to 'file': Not a directory"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(run(row.arguments), 1);
    EXPECT_NE(err_.find(row.message), std::string::npos) << err_;
  }
  EXPECT_FALSE(fs::exists(folder_ / "nowhere"));

  fs::create_directory(folder_ / "target" / "6wrds");
  EXPECT_EQ(run("-o target more"), 1);
  EXPECT_NE(err_.find("'target/6wrds': Is a directory"), std::string::npos) << err_;
  EXPECT_EQ(target_files().size(), 1u);  // only the folder in the way
}

TEST_F(ListBuilderTest, ConventionalCommandLine) {
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(out_.find("Usage: zephran-lists"), std::string::npos);
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(out_.rfind("zephran-lists ", 0), 0u);
  EXPECT_EQ(run("--frobnicate"), 2);
  EXPECT_NE(err_.find("unknown option '--frobnicate'"), std::string::npos);
  EXPECT_EQ(run("-o"), 2);
  EXPECT_TRUE(target_files().empty());
}

}  // namespace
