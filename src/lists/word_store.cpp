#include "lists/word_store.h"

#include <cstring>
#include <functional>

namespace zephran::lists {
namespace {

constexpr int offset_bits = 20;
constexpr std::size_t block_size = std::size_t{1} << offset_bits;
constexpr int block_bits = 24;
constexpr int list_bits = 4;
constexpr int tag_shift = offset_bits + block_bits + list_bits;
constexpr std::uint64_t mask(int bits) { return (std::uint64_t{1} << bits) - 1; }

std::uint64_t hash_of(std::string_view word) { return std::hash<std::string_view>{}(word); }

// The top 16 bits of the hash, never 0, so that a used slot is never 0.
std::uint64_t tag_of(std::uint64_t hash) { return (hash >> tag_shift) | 1; }

}  // namespace

std::string_view WordStore::word_at(std::uint64_t slot) const {
  const std::size_t offset = slot & mask(offset_bits);
  const std::size_t block = slot >> offset_bits & mask(block_bits);
  const std::size_t list = slot >> (offset_bits + block_bits) & mask(list_bits);
  const std::string& bytes = lists_[list].blocks[block];
  const char* start = bytes.data() + offset;
  return {start,
          static_cast<std::size_t>(static_cast<const char*>(std::memchr(start, '\n', bytes.size() - offset)) - start)};
}

// The slot that holds word, or the free one where it would go.
std::uint64_t* WordStore::find(std::string_view word, std::uint64_t hash) {
  const std::size_t last = slots_.size() - 1;
  const std::uint64_t tag = tag_of(hash);
  for (std::size_t at = hash & last;; at = (at + 1) & last) {
    std::uint64_t& slot = slots_[at];
    if (slot == 0 || (slot >> tag_shift == tag && word_at(slot) == word)) return &slot;
  }
}

bool WordStore::add(std::size_t list, std::string_view word) {
  const std::uint64_t hash = hash_of(word);
  std::uint64_t* slot = find(word, hash);
  if (*slot != 0) return false;
  List& target = lists_[list];
  if (target.blocks.empty() || target.blocks.back().size() + word.size() + 1 > block_size) {
    target.blocks.emplace_back().reserve(block_size);
  }
  std::string& block = target.blocks.back();
  *slot = tag_of(hash) << tag_shift | std::uint64_t{list} << (offset_bits + block_bits) |
          std::uint64_t{target.blocks.size() - 1} << offset_bits | block.size();
  block.append(word);
  block += '\n';
  ++target.words;
  // At most three in four slots used, so that a search ends soon.
  if (4 * ++used_ > 3 * slots_.size()) grow();
  return true;
}

void WordStore::grow() {
  std::vector<std::uint64_t> old(2 * slots_.size());
  old.swap(slots_);
  const std::size_t last = slots_.size() - 1;
  for (const std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t at = hash_of(word_at(slot)) & last;
    while (slots_[at] != 0) at = (at + 1) & last;
    slots_[at] = slot;
  }
}

}  // namespace zephran::lists
