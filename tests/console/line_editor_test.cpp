#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zephran::console {
namespace {

using Outcome = LineEditor::Outcome;

constexpr int enter = 13;
constexpr int rubout = 127;
constexpr int backspace = 8;
constexpr int ctrl_d = 4;
constexpr int ctrl_z = 26;

// Key codes as Read key gives them, from text and single codes.
std::vector<int> keys(std::initializer_list<std::string> texts) {
  std::vector<int> codes;
  for (const std::string& text : texts) {
    for (const char byte : text) codes.push_back(static_cast<unsigned char>(byte));
  }
  return codes;
}
std::string code(int value) { return std::string(1, static_cast<char>(value)); }
std::string repeated(char byte, std::size_t count) { return std::string(count, byte); }

struct Edited {
  Outcome outcome = Outcome::editing;
  std::optional<std::string> line;  // empty when nothing was delivered
  std::string echo;
};

// Feeds codes until the line ends, into a buffer that starts out marked.
Edited edit(const std::vector<int>& codes, std::size_t max_chars, int start_column = 33) {
  LineEditor editor(max_chars, start_column);
  Edited edited;
  for (const int key_code : codes) {
    edited.outcome = editor.take(key_code);
    edited.echo += editor.echo();
    if (edited.outcome != Outcome::editing) break;
  }
  std::vector<char> buffer(max_chars + 1, '#');
  if (editor.deliver(buffer.data())) edited.line = std::string(buffer.data());
  for (std::size_t i = edited.line ? edited.line->size() + 1 : 0; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], '#') << "byte " << i << " written past the line";
  }
  return edited;
}

struct EditCase {
  const char* what;
  std::vector<int> codes;
  std::optional<std::string> line;
  std::string echo;
  Outcome outcome = Outcome::line_entered;
  std::size_t max_chars = 38;
  int start_column = 33;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

class LineEditorTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorTable, StoresAndEchoes) {
  const EditCase& c = GetParam();
  const Edited edited = edit(c.codes, c.max_chars, c.start_column);
  EXPECT_EQ(edited.outcome, c.outcome) << c.what;
  EXPECT_EQ(edited.line, c.line) << c.what;
  EXPECT_EQ(edited.echo, c.echo) << c.what;
}

const std::string e_acute = "\xc3\xa9";
const std::string full = repeated('a', 38);

const EditCase typing[] = {
    {"letters and Enter", keys({"Tea", code(enter)}), "Tea", "Tea\n"},
    {"Enter alone is an empty line", keys({code(enter)}), "", "\n"},
    {"a line feed ends the line too", keys({"ab\n"}), "ab", "ab\n"},
    {"every character counts, tabs too", keys({"a b\t-", code(enter)}), "a b\t-", "a b\t-\n"},
    {"UTF-8 is echoed when whole", keys({"x", e_acute, code(enter)}), "x" + e_acute, "x" + e_acute + "\n"},
    {"other control keys do nothing", keys({"a", code(1), code(27), code(28), code(22), "b", code(enter)}), "ab",
     "ab\n"},
    {"a function key does nothing", keys({"a", code(0), code(59), "b", code(enter)}), "ab", "ab\n"},
    {"a cursor key's scan code is no letter", keys({"a", code(0), code(72), code(enter)}), "a", "a\n"},
    {"Ctrl-Space does nothing", keys({code(0), code(3), "z", code(enter)}), "z", "z\n"},
};
INSTANTIATE_TEST_SUITE_P(Typing, LineEditorTable, ::testing::ValuesIn(typing));

const EditCase erasing[] = {
    {"Backspace as 127", keys({"ab", code(rubout), "c", code(enter)}), "ac", "ab\b \bc\n"},
    {"Backspace as 8", keys({"ab", code(backspace), code(enter)}), "a", "ab\b \b\n"},
    {"Backspace on nothing", keys({code(rubout), "a", code(enter)}), "a", "a\n"},
    {"Backspace takes all of é", keys({"x", e_acute, code(rubout), code(enter)}), "x", "x" + e_acute + "\b \b\n"},
    {"Backspace over é and a letter before it", keys({"x", e_acute, code(rubout), code(rubout), "y", code(enter)}), "y",
     "x" + e_acute + "\b \b\b \by\n"},
    {"Backspace over a tab goes back to where it started", keys({"a\t", code(rubout), "b", code(enter)}), "ab",
     "a\t\b\b\b\b\b\b\bb\n", Outcome::line_entered, 38, 1},
    {"Backspace in the middle of é drops the half", keys({"x\xc3", code(rubout), "y", code(enter)}), "xy", "xy\n"},
    {"Backspace takes a stray byte alone, not the half character before it",
     keys({"x\xc3", code(1), "\xa9", code(rubout), code(enter)}), "x\xc3", "x\xc3\xa9\b \b\n"},
};
INSTANTIATE_TEST_SUITE_P(Erasing, LineEditorTable, ::testing::ValuesIn(erasing));

const EditCase capacity[] = {
    {"38 characters fit", keys({full, code(enter)}), full, full + "\n"},
    {"a 39th rings the bell", keys({full, "bc", code(enter)}), full, full + "\a\a\n"},
    {"Backspace makes room again", keys({full, "b", code(rubout), "c", code(enter)}), repeated('a', 37) + "c",
     full + "\a\b \bc\n"},
    {"é is refused whole when only one byte is left", keys({repeated('a', 37), e_acute, "b", code(enter)}),
     repeated('a', 37) + "b", repeated('a', 37) + "\ab\n"},
    {"é fits in the last two bytes", keys({repeated('a', 36), e_acute, code(enter)}), repeated('a', 36) + e_acute,
     repeated('a', 36) + e_acute + "\n"},
    {"a small capacity", keys({"abcd", code(enter)}), "ab", "ab\a\a\n", Outcome::line_entered, 2},
};
INSTANTIATE_TEST_SUITE_P(Capacity, LineEditorTable, ::testing::ValuesIn(capacity));

const EditCase ending_input[] = {
    {"Ctrl-D after characters delivers them", keys({"ab", code(ctrl_d)}), "ab", "ab\n", Outcome::input_ended},
    {"Ctrl-Z after characters delivers them", keys({"ab", code(ctrl_z)}), "ab", "ab\n", Outcome::input_ended},
    {"Ctrl-D alone delivers nothing", keys({code(ctrl_d)}), std::nullopt, "\n", Outcome::input_ended},
    {"Ctrl-Z alone delivers nothing", keys({code(ctrl_z)}), std::nullopt, "\n", Outcome::input_ended},
    {"Ctrl-Z after all was erased delivers nothing", keys({"a", code(rubout), code(ctrl_z)}), std::nullopt, "a\b \b\n",
     Outcome::input_ended},
};
INSTANTIATE_TEST_SUITE_P(EndOfInput, LineEditorTable, ::testing::ValuesIn(ending_input));

// The editor takes the cursor to the next row itself when a character fills
// the last column, and comes back up when that character is erased.
const EditCase last_column[] = {
    {"a line filling the last column ends with one line feed", keys({"ab", code(enter)}), "ab", "ab\n",
     Outcome::line_entered, 38, 79},
    {"typing on past the last column", keys({"abc", code(enter)}), "abc", "ab\nc\n", Outcome::line_entered, 38, 79},
    {"erasing back over the last column", keys({"abc", code(rubout), code(rubout), code(enter)}), "a",
     "ab\nc\b \b\x1b[A\x1b[80G \x1b[80G\n", Outcome::line_entered, 38, 79},
    {"a tab stops at the last column", keys({"\t\tx", code(enter)}), "\t\tx", "\t\tx\n", Outcome::line_entered, 38, 75},
};
INSTANTIATE_TEST_SUITE_P(LastColumn, LineEditorTable, ::testing::ValuesIn(last_column));

TEST(LineEditor, TheHangUpOfTheTerminalEndsInputLikeCtrlD) {
  LineEditor editor(38, 1);
  editor.take('o');
  editor.take('k');
  EXPECT_EQ(editor.end_input(), Outcome::input_ended);
  char buffer[39] = {};
  ASSERT_TRUE(editor.deliver(buffer));
  EXPECT_STREQ(buffer, "ok");
}

}  // namespace
}  // namespace zephran::console
