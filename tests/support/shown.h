// The texts the user reads, as the literal table tests/support/texts writes
// them out, never as the program spells them: a misspelt text in the program
// fails the tests that compare against these.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/texts_table.h"  // made by tests/CMakeLists.txt: the table's lines as texts_table

namespace zephran::testing {

// The text the table names `name`, each <word> in it replaced by the next
// of `fill`, in order.
inline std::string shown_text(std::string_view name, std::initializer_list<std::string_view> fill = {}) {
  std::string_view rest = texts_table;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.starts_with(name) || line.size() == name.size() || line[name.size()] != ' ') continue;
    std::string text(line.substr(line.find_first_not_of(' ', name.size())));
    for (std::string_view value : fill) {
      const std::size_t open = text.find('<');
      text.replace(open, text.find('>', open) - open + 1, value);
    }
    return text;
  }
  throw std::out_of_range("tests/support/texts has no text named " + std::string(name));
}

// The text as it stands in a line of the program's output: with its line end.
inline std::string shown_line(std::string_view name, std::initializer_list<std::string_view> fill = {}) {
  return shown_text(name, fill) + "\n";
}

// The nine word lists' names, from the shortest words up.
inline const std::vector<std::string>& shown_word_lists() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> split;
    const std::string all = shown_text("word_lists");
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t blank = std::min(all.find(' ', at), all.size());
      split.push_back(all.substr(at, blank - at));
      at = blank + 1;
    }
    return split;
  }();
  return names;
}

}  // namespace zephran::testing
