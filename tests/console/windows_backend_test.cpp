// The Windows console's backend over a model of the console's cells: where
// each character lands, the wrap and the scroll, and line entry from key
// events.
#include "console/windows_backend.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace zephran::console {
namespace {

// The 80x25 cells of a screen buffer and the key events waiting to be read.
class CellScreen : public ConsoleDevice {
 public:
  CellScreen() : rows_(screen_rows, std::u16string(screen_columns, u' ')) {}

  void blank_row(int row) override { rows_.at(row - 1).assign(screen_columns, u' '); }
  void write_cells(int row, int column, const char16_t* characters, std::size_t count) override {
    ASSERT_LE(column - 1 + static_cast<int>(count), screen_columns) << "written past the last column";
    rows_.at(row - 1).replace(column - 1, count, characters, count);
  }
  void scroll_up() override {
    rows_.erase(rows_.begin());
    rows_.emplace_back(screen_columns, u' ');
  }
  void place_cursor(int row, int column) override { cursor_ = {row, column}; }
  void bell() override { ++bells_; }
  bool next_key_event(KeyEvent& event) override {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
  }

  // A row without its trailing blanks, as UTF-8 where it is ASCII.
  std::string row(int number) const {
    std::string text;
    for (const char16_t cell : rows_.at(number - 1)) text += cell < 0x80 ? static_cast<char>(cell) : '?';
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  char16_t cell(int row, int column) const { return rows_.at(row - 1).at(column - 1); }
  std::pair<int, int> cursor() const { return cursor_; }

  void type(const std::string& text) {
    for (const char c : text) {
      events_.push_back({true, 1, 0, 0, static_cast<char16_t>(static_cast<unsigned char>(c)), 0});
      events_.push_back({false, 1, 0, 0, static_cast<char16_t>(static_cast<unsigned char>(c)), 0});
    }
  }
  void press(std::uint16_t virtual_key, std::uint16_t scan_code) {
    events_.push_back({true, 1, virtual_key, scan_code, 0, 0});
  }

 private:
  std::vector<std::u16string> rows_;
  std::pair<int, int> cursor_{1, 1};
  std::deque<KeyEvent> events_;
  int bells_ = 0;
};

class WindowsBackendTest : public ::testing::Test {
 protected:
  void put(const std::string& bytes) { backend_.put(bytes.data(), bytes.size()); }
  std::string read_line(std::size_t max_chars = 38) {
    char buffer[64] = "untouched";
    backend_.line(buffer, max_chars);
    return buffer;
  }

  CellScreen screen_;
  WindowsBackend backend_{screen_};
};

TEST_F(WindowsBackendTest, TextGoesAtTheCursorAndLineEndsStartTheNextRow) {
  backend_.move_to(10, 20);
  put("Select");
  put("\nnext\tafter tab");
  EXPECT_EQ(screen_.row(10), std::string(19, ' ') + "Select");
  EXPECT_EQ(screen_.row(11), "next    after tab");
  EXPECT_EQ(screen_.cursor(), std::make_pair(11, 18));
}

TEST_F(WindowsBackendTest, ClearBlanksEveryRowAndHomesTheCursor) {
  backend_.move_to(25, 80);
  put("x");
  backend_.clear();
  for (int row = 1; row <= screen_rows; ++row) EXPECT_EQ(screen_.row(row), "") << "row " << row;
  EXPECT_EQ(screen_.cursor(), std::make_pair(1, 1));
}

// A full row leaves the cursor waiting behind it: a line end then moves
// one row, not two, and a further character starts the next row.
TEST_F(WindowsBackendTest, WrapsOnlyWhenACharacterComesPastTheLastColumn) {
  put(std::string(80, 'a'));
  EXPECT_EQ(screen_.cursor(), std::make_pair(1, 80));
  put("\nb");
  EXPECT_EQ(screen_.row(2), "b");
  backend_.move_to(5, 79);
  put("cde");
  EXPECT_EQ(screen_.row(5), std::string(78, ' ') + "cd");
  EXPECT_EQ(screen_.row(6), "e");
}

TEST_F(WindowsBackendTest, TabsStopEveryEighthColumnUpToTheLast) {
  backend_.move_to(3, 75);
  put("\tx");
  EXPECT_EQ(screen_.row(3), std::string(79, ' ') + "x");
  EXPECT_EQ(screen_.cursor(), std::make_pair(3, 80));
}

TEST_F(WindowsBackendTest, ScrollsTheTwentyFiveRowsPastTheLast) {
  put("top");
  backend_.move_to(25, 1);
  put("last\nbelow");
  EXPECT_EQ(screen_.row(1), "");
  EXPECT_EQ(screen_.row(24), "last");
  EXPECT_EQ(screen_.row(25), "below");
  EXPECT_EQ(screen_.cursor(), std::make_pair(25, 6));
}

TEST_F(WindowsBackendTest, Utf8CharactersTakeOneCellEvenWhenSplitAcrossCalls) {
  put("\xc3");
  put("\xa9t\xe6\xbc\xa2");
  EXPECT_EQ(screen_.cell(1, 1), u'\u00e9');
  EXPECT_EQ(screen_.cell(1, 2), u't');
  EXPECT_EQ(screen_.cell(1, 3), u'\u6f22');
  EXPECT_EQ(screen_.cursor(), std::make_pair(1, 4));
}

TEST_F(WindowsBackendTest, BytesThatAreNoCharacterShowAsTheReplacementCharacter) {
  put("\xff"
      "a\xc3"
      "b");
  EXPECT_EQ(screen_.cell(1, 1), u'\ufffd');
  EXPECT_EQ(screen_.cell(1, 2), u'a');
  EXPECT_EQ(screen_.cell(1, 3), u'\ufffd');
  EXPECT_EQ(screen_.cell(1, 4), u'b');
}

TEST_F(WindowsBackendTest, KeysWithoutCharacterComeAsZeroThenTheScanCode) {
  screen_.press(0x70, 0x3B);
  screen_.type("1");
  EXPECT_EQ(backend_.key(), 0);
  EXPECT_EQ(backend_.key(), 59);
  EXPECT_EQ(backend_.key(), '1');
}

TEST_F(WindowsBackendTest, ALineIsEditedAndEchoedAtTheCursor) {
  put("Enter scrambled word number 1: ");
  screen_.type("Teas\b");
  screen_.press(0x26, 0x48);  // a cursor key does nothing in a line
  screen_.type("\r");
  EXPECT_EQ(read_line(), "Tea");
  EXPECT_EQ(screen_.row(1), "Enter scrambled word number 1: Tea");
  EXPECT_EQ(screen_.cursor(), std::make_pair(2, 1));
}

// The editor takes a character back from the last column with a move up
// and to column 80, which the backend must follow.
TEST_F(WindowsBackendTest, BackspaceTakesBackACharacterFromTheLastColumn) {
  backend_.move_to(4, 79);
  screen_.type("ab\bc\r");
  EXPECT_EQ(read_line(), "ac");
  EXPECT_EQ(screen_.row(4), std::string(78, ' ') + "ac");
  EXPECT_EQ(screen_.row(5), "");
  EXPECT_EQ(screen_.cursor(), std::make_pair(5, 1));
}

TEST_F(WindowsBackendTest, CtrlZEndsTheInputForEveryLaterLine) {
  screen_.type(
      "ab\x1a"
      "cd\r");
  EXPECT_EQ(read_line(), "ab");
  EXPECT_EQ(read_line(), "untouched");
  EXPECT_EQ(backend_.key(), 'c');
}

TEST_F(WindowsBackendTest, TheEndOfInputEndsALineWithWhatWasTyped) {
  screen_.type("te");
  EXPECT_EQ(read_line(), "te");
  EXPECT_EQ(read_line(), "untouched");
}

}  // namespace
}  // namespace zephran::console
