// The search on small word lists: what is matched and written, which list
// is read, and what happens when a file cannot be opened.
#include "lookup/search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "data/results_file.h"
#include "lookup/entry.h"
#include "state/state.h"
#include "support/letter_key.h"
#include "support/scoped_state.h"
#include "support/scratch_folder.h"
#include "support/seams.h"

namespace zephran {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::enter;
using testing::file_bytes;
using testing::write_file;

// Each test runs in a working directory of its own.
class SearchTest : public ::testing::Test {
 protected:
  testing::ScopedState state_;
  testing::ScratchFolder folder_{"search"};

  // The search leaves its results file for a report these tests do not
  // make; it goes here, and the copies' turn with it, while the folder is
  // there (on Windows a turn left held would hold up the next folder that
  // gets the same file index).
  ~SearchTest() override { data::remove_results_file(); }
};

TEST_F(SearchTest, WritesTheMatchesAsReadWithCrLf) {
  write_file("smallws", "tea\neat\nate\ntee\nat\n");
  enter("eta");
  const SearchResult result = fetch();
  EXPECT_EQ(state.g, 3);
  EXPECT_EQ(file_bytes("output"), "\x74\x65\x61\x0D\x0A\x65\x61\x74\x0D\x0A\x61\x74\x65\x0D\x0A");
  EXPECT_FALSE(state.fp.is_open());
  EXPECT_FALSE(state.sp.is_open());
  EXPECT_EQ(result.outcome, Outcome::searched);
}

const std::string forty_five = std::string(39, 'q') + "potato";
const std::string thirty_eight = "abcdefghijklmnopqrstuvwxyzabcdefghijkl";

struct MatchCase {
  const char* name;
  const char* list;
  std::string lines;
  std::string entry;
  std::string results;  // the results file's bytes
};
void PrintTo(const MatchCase& row, std::ostream* out) { *out << row.name; }

const MatchCase match_cases[] = {
    {"DuplicatesAreEachWritten", "smallws", "tea\neat\ntea\n", "ate", "tea\r\neat\r\ntea\r\n"},
    {"CapitalLetterNeverMatches", "smallws", "Tea\ntea\n", "TEA", "tea\r\n"},
    {"TrailingSpaceDoesNotMatch", "smallws", "tea \ntea\n", "eat", "tea\r\n"},
    {"TrailingSpaceIsACharacter", "4words", "tea \ntea\n", "eat ", "tea \r\n"},
    {"LastLineWithoutLineEnd", "smallws", "tea\neat", "ate", "tea\r\n"},
    {"CrLfListsGiveTheSameAnswers", "smallws", "tea\r\neat\r\n", "ate", "tea\r\neat\r\n"},
    {"NothingBehindCtrlZIsRead", "smallws",
     "tea\n\x1a"
     "eat\n",
     "ate", "tea\r\n"},
    {"OtherLengthsInTheSharedList", "smallws", "a\naa\n\nb\n", "a", "a\r\n"},
    {"RepeatedLettersCount", "5words", "llama\nlama\nlamma\nallma\n", "llama", "llama\r\nallma\r\n"},
    {"ZeroByteNeverMatches", "smallws", "b\0\n\0b\nab\n"s, "ba", "ab\r\n"},
    {"BytesAbove127CountAsThemselves", "smallws", "\xc3\xa9\n\xa9\xc3\n\xc3\xc3\n", "\xa9\xc3",
     "\xc3\xa9\r\n\xa9\xc3\r\n"},
    {"NoMatchLeavesAnEmptyFile", "smallws", "tea\n", "dog", ""},
    {"OnlyTheLastPieceOfA45CharacterLine", "6wrds", forty_five + "\n" + std::string(39, 'q') + "\n", "tatopo",
     "potato\r\n"},
    {"ThirtyEightCharacterWord", "bigwords", thirty_eight + "\n",
     std::string(thirty_eight.rbegin(), thirty_eight.rend()), thirty_eight + "\r\n"},
};

class MatchTest : public SearchTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchTest, MatchesExactlyTheLinesOfTheEntrysCharacters) {
  const MatchCase& row = GetParam();
  write_file(row.list, row.lines);
  enter(row.entry);
  fetch();
  EXPECT_EQ(file_bytes("output"), row.results);
  EXPECT_EQ(state.g, static_cast<int>(std::count(row.results.begin(), row.results.end(), '\n')));
}

INSTANTIATE_TEST_SUITE_P(Lists, MatchTest, ::testing::ValuesIn(match_cases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST_F(SearchTest, ReadsTheListThatTheEntrysLengthSelects) {
  // Every list holds only the words of its own lengths, so an entry finds
  // its word only in the list it is meant to read.
  const struct {
    int from, to;
    const char* list;
  } holdings[] = {{1, 3, "smallws"}, {4, 4, "4words"}, {5, 5, "5words"},   {6, 6, "6wrds"},     {7, 7, "7wrds"},
                  {8, 8, "8wrds"},   {9, 9, "9wrds"},  {10, 10, "10wrds"}, {11, 38, "bigwords"}};
  for (const auto& holding : holdings) {
    std::string lines;
    for (int size = holding.from; size <= holding.to; ++size) lines += std::string(size, 'a') + "\n";
    write_file(holding.list, lines);
  }
  for (int size = 1; size <= 38; ++size) {
    enter(std::string(size, 'a'));
    fetch();
    EXPECT_EQ(state.g, 1) << size << " characters";
    EXPECT_EQ(file_bytes("output"), std::string(size, 'a') + "\r\n");
  }
}

TEST_F(SearchTest, EmptyEntryTouchesNoFile) {
  write_file("output", "left alone");
  state.g = 5;
  enter("");
  const SearchResult result = fetch();
  EXPECT_EQ(state.g, 0);
  EXPECT_EQ(result.outcome, Outcome::no_entry);  // no list was even looked for
  EXPECT_EQ(result.word_list, nullptr);
  EXPECT_EQ(file_bytes("output"), "left alone");
}

TEST_F(SearchTest, MissingOrUnreadableListLeavesTheResultsFileAlone) {
  for (const bool list_is_folder : {false, true}) {
    if (list_is_folder) fs::create_directory("4words");
    write_file("output", "left alone");
    enter("dogs");
    const SearchResult result = fetch();
    EXPECT_EQ(result.outcome, Outcome::list_unreadable);
    EXPECT_STREQ(result.word_list, "4words");
    EXPECT_EQ(file_bytes("output"), "left alone");
    EXPECT_EQ(state.g, 0);
    EXPECT_FALSE(state.fp.is_open());
    EXPECT_FALSE(state.sp.is_open());
  }
}

TEST_F(SearchTest, ResultsFileThatCannotBeCreated) {
  write_file("smallws", "tea\n");
  write_file("elsewhere", "keep");
  for (const bool as_link : {false, true}) {
    if (as_link) {
      fs::remove("output");
      fs::create_symlink("elsewhere", "output");
    } else {
      fs::create_directory("output");
    }
    enter("eat");
    const SearchResult result = fetch();
    EXPECT_EQ(result.outcome, Outcome::results_not_made);
    EXPECT_EQ(state.g, 0);
    EXPECT_FALSE(state.fp.is_open());
    EXPECT_FALSE(state.sp.is_open());
  }
  EXPECT_EQ(file_bytes("elsewhere"), "keep");
}

TEST_F(SearchTest, WritesAFileOfItsOwnWhateverRegularFileHadTheName) {
  // A hard link to a file outside the folder, one to the very list being
  // read, and a leftover: the name is taken from each and a new file made,
  // so the other names keep their bytes and the list is read whole.
  fs::create_directory("elsewhere");
  write_file("elsewhere/notes.txt", "the user's notes\n");
  write_file("smallws", "tea\neat\n");
  const struct {
    const char* what;
    const char* other_name;
  } cases[] = {
      {"a hard link to a file elsewhere", "elsewhere/notes.txt"},
      {"a hard link to the list", "smallws"},
      {"a file left from before", nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    const std::string before = row.other_name != nullptr ? file_bytes(row.other_name) : "";
    if (row.other_name != nullptr) {
      fs::create_hard_link(row.other_name, "output");
    } else {
      write_file("output", "cat\r\n");
    }
    enter("ate");
    const SearchResult result = fetch();
    EXPECT_EQ(result.outcome, Outcome::searched);
    EXPECT_EQ(state.g, 2);
    EXPECT_EQ(file_bytes("output"), "tea\r\neat\r\n");
    EXPECT_EQ(fs::hard_link_count("output"), 1u);
    if (row.other_name != nullptr) {
      EXPECT_EQ(file_bytes(row.other_name), before);
    }
    fs::remove("output");
  }
}

TEST_F(SearchTest, FindsWhetherAnyListIsThere) {
  EXPECT_FALSE(any_word_list_present());
  fs::create_directory("smallws");
  EXPECT_FALSE(any_word_list_present());
  write_file("bigwords", "");
  EXPECT_TRUE(any_word_list_present());
}

#ifndef _WIN32
// Each system call that makes the results file and takes the copies' turn,
// failing: the outcome the search hands on, and what is left in the folder.
struct CallFailure {
  const char* name;
  const char* leftover;  // an "output" standing there before the search, or nullptr
  void (*fail)();
  Outcome outcome;
  const char* output_after;  // what "output" holds after the search; nullptr if it is gone
};
void PrintTo(const CallFailure& row, std::ostream* out) { *out << row.name; }

template <typename... Arguments>
int fails_with(int error, Arguments...) {
  errno = error;
  return -1;
}

const CallFailure call_failures[] = {
    {"OpenOfANewFile", nullptr,
     [] { data::system_calls.open = [](const char*, int, mode_t) { return fails_with(EACCES); }; },
     Outcome::results_not_made, nullptr},
    {"FstatOfTheNewFile", nullptr, [] { data::system_calls.fstat = [](int, struct stat*) { return fails_with(EIO); }; },
     Outcome::results_not_made, nullptr},
    {"Fchmod", nullptr, [] { data::system_calls.fchmod = [](int, mode_t) { return fails_with(EPERM); }; },
     Outcome::results_not_made, nullptr},
    {"FlockNotGiven", nullptr, [] { data::system_calls.flock = [](int, int) { return fails_with(ENOLCK); }; },
     Outcome::results_no_turn, nullptr},
    {"Linkat", nullptr,
     [] { data::system_calls.linkat = [](int, const char*, int, const char*, int) { return fails_with(EACCES); }; },
     Outcome::results_not_made, nullptr},
    {"DuplicateAfterTheFileHasItsName", nullptr,
     [] { data::system_calls.duplicate = [](int) { return fails_with(EMFILE); }; }, Outcome::results_not_made, nullptr},
    {"LstatOfALeftover", "stale\r\n",
     [] { data::system_calls.lstat = [](const char*, struct stat*) { return fails_with(EIO); }; },
     Outcome::results_not_made, "stale\r\n"},
    {"OpenOfALeftover", "stale\r\n",
     [] {
       data::system_calls.open = [](const char* name, int flags, mode_t mode) {
         return (flags & O_TMPFILE) == O_TMPFILE ? ::open(name, flags, mode) : fails_with(EACCES);
       };
     },
     Outcome::results_no_turn, "stale\r\n"},
    {"UnlinkOfALeftover", "stale\r\n",
     [] { data::system_calls.unlink = [](const char*) { return fails_with(EPERM); }; }, Outcome::results_not_made,
     "stale\r\n"},
    // Where a file cannot be made without a name, or named through /proc,
    // it is made under a name of its own that goes at once.
    {"NoUnnamedFiles", "stale\r\n",
     [] {
       data::system_calls.open = [](const char* name, int flags, mode_t mode) {
         return (flags & O_TMPFILE) == O_TMPFILE ? fails_with(EOPNOTSUPP) : ::open(name, flags, mode);
       };
     },
     Outcome::searched, "tea\r\neat\r\n"},
    {"NoProc", nullptr,
     [] {
       data::system_calls.linkat = [](int from_folder, const char* from, int to_folder, const char* to, int flags) {
         return flags == AT_SYMLINK_FOLLOW ? fails_with(ENOENT) : ::linkat(from_folder, from, to_folder, to, flags);
       };
     },
     Outcome::searched, "tea\r\neat\r\n"},
};

class CallFailureTest : public SearchTest, public ::testing::WithParamInterface<CallFailure> {
 protected:
  testing::ScopedSystemCalls seam_;
};

TEST_P(CallFailureTest, EndsInItsOutcomeAndLeavesNoFileOfItsOwn) {
  const CallFailure& row = GetParam();
  write_file("smallws", "tea\neat\n");
  if (row.leftover != nullptr) write_file("output", row.leftover);
  enter("ate");
  row.fail();
  const SearchResult result = fetch();
  EXPECT_EQ(result.outcome, row.outcome);
  EXPECT_FALSE(state.fp.is_open());
  EXPECT_FALSE(state.sp.is_open());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  if (row.output_after != nullptr) {
    EXPECT_EQ(names, (std::vector<std::string>{"output", "smallws"}));
    EXPECT_EQ(file_bytes("output"), row.output_after);
  } else {
    EXPECT_EQ(names, std::vector<std::string>{"smallws"});
  }
  data::remove_results_file();  // as the report ends
}

INSTANTIATE_TEST_SUITE_P(EachCall, CallFailureTest, ::testing::ValuesIn(call_failures),
                         [](const auto& info) { return std::string(info.param.name); });

// The name a file is made under where it cannot be made without one, left
// by an earlier process with this one's number, which a SIGKILL can leave.
TEST_F(SearchTest, AScratchNameLeftFromBeforeIsNoObstacle) {
  const testing::ScopedSystemCalls seam;
  data::system_calls.open = [](const char* name, int flags, mode_t mode) {
    return (flags & O_TMPFILE) == O_TMPFILE ? fails_with(EOPNOTSUPP) : ::open(name, flags, mode);
  };
  write_file("smallws", "tea\n");
  write_file(".output." + std::to_string(::getpid()), "left\n");
  enter("eat");
  EXPECT_EQ(fetch().outcome, Outcome::searched);
  EXPECT_EQ(file_bytes("output"), "tea\r\n");
  EXPECT_FALSE(fs::exists(".output." + std::to_string(::getpid())));
  data::remove_results_file();
}
#endif

// The search as its steps read: key every line with sort and compare it
// with prime, no line skipped.
std::string results_by_keying_every_line(const char* list, int& count) {
  auto file = std::make_unique<data::TextFile>();
  std::string results;
  count = 0;
  if (!file->open_for_reading(list)) return results;
  char other[buffer_size];
  while (file->read_line(other, sizeof other) != 0) {
    std::strcpy(state.copy, other);
    sort();
    if (std::strcmp(state.copy, state.prime) == 0) {
      for (const char* c = other; *c != '\0'; ++c) results += *c == '\n' ? "\r\n" : std::string(1, *c);
      ++count;
    }
  }
  return results;
}

TEST_F(SearchTest, GivesWhatKeyingEveryLineGives) {
  // Few distinct characters, so that random lines often share an entry's
  // letters, and now and then a byte that the text rules or the key treat
  // apart.
  const std::string common = "aabbcce";
  const std::string odd = "T \r\0\xc3\xa9\x1a"s;
  std::mt19937 random(20260101);
  auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> words;
    std::string lines;
    for (int line = 0; line < 300; ++line) {
      std::string word;
      const std::size_t size = pick(round % 4 == 0 ? 48 : 8);
      for (std::size_t i = 0; i < size; ++i) {
        const char c = pick(8) == 0 ? odd[pick(odd.size())] : common[pick(common.size())];
        if (c != '\x1a' || pick(20) == 0) word += c;
      }
      words.push_back(word);
      lines += word + (pick(3) == 0 ? "\r\n" : "\n");
    }
    if (pick(2) == 0) lines.pop_back();  // perhaps a last line without its line end
    for (const char* list : word_lists) write_file(list, lines);

    for (int trial = 0; trial < 10; ++trial) {
      // An entry made from the characters of one of the words, in another order.
      std::string entry = words[pick(words.size())];
      std::erase_if(entry, [](char c) { return c == '\0' || c == '\r' || c == '\n'; });
      if (entry.empty()) continue;
      entry.resize(std::min<std::size_t>(entry.size(), longest_entry));
      std::shuffle(entry.begin(), entry.end(), random);
      enter(entry);
      const std::int16_t entry_length = state.length;
      fetch();
      const std::int16_t found = state.g;
      const std::string written = file_bytes("output");
      int expected_count;
      const std::string expected = results_by_keying_every_line(word_list_for(entry_length), expected_count);
      ASSERT_EQ(written, expected) << "round " << round << ", entry '" << entry << "'";
      ASSERT_EQ(found, expected_count);
    }
  }
}

}  // namespace
}  // namespace zephran
