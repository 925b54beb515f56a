// The words kept for the nine lists, each list held as the lines it is
// written as, in blocks of a fixed size, and an index of them to find
// repeats: about the dictionary's own bytes and 11 to 21 bytes a word,
// where a set of strings took over a hundred.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zephran::lists {

class WordStore {
 public:
  explicit WordStore(std::size_t lists) : lists_(lists) {}

  // Adds word, which holds no LF, to the end of list; false, and nothing
  // added, when it is in the store already, in any list. Throws
  // std::bad_alloc when memory runs out.
  bool add(std::size_t list, std::string_view word);

  std::size_t count(std::size_t list) const { return lists_[list].words; }

  // The list's lines, each word with its LF, in the order added, block by block.
  const std::vector<std::string>& blocks(std::size_t list) const { return lists_[list].blocks; }

 private:
  struct List {
    std::vector<std::string> blocks;
    std::size_t words = 0;
  };

  std::string_view word_at(std::uint64_t slot) const;
  std::uint64_t* find(std::string_view word, std::uint64_t hash);
  void grow();

  std::vector<List> lists_;
  // Open addressing: 0 is free; else a tag of the hash (16 bits, never 0),
  // the list (4 bits), the block (24) and the offset in it (20).
  std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(1024);
  std::size_t used_ = 0;
};

}  // namespace zephran::lists
