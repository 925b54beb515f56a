// The golden screens (tests/support/screens) for the C++ tests: the same
// files the terminal, Wine and browser tests compare against.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace zephran::testing {

// Its 25 rows as they stand on the screen, blanks at a row's end left out.
inline std::vector<std::string> golden_screen(const std::string& name) {
  std::ifstream file(std::string(ZEPHRAN_SCREENS) + "/" + name);
  std::vector<std::string> rows;
  for (std::string row; std::getline(file, row);) rows.push_back(row);
  return rows;
}

// Rows as the golden screens keep them.
template <typename Rows>
std::vector<std::string> without_trailing_blanks(const Rows& rows) {
  std::vector<std::string> kept;
  for (const std::string& row : rows) kept.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  return kept;
}

}  // namespace zephran::testing
