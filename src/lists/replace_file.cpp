#include "lists/replace_file.h"

#include <filesystem>
#include <system_error>

namespace zephran::lists {

std::string replace_file(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error ? error.message() : std::string();
}

}  // namespace zephran::lists
