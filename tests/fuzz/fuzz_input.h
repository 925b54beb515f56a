// What every fuzz target shares: taking choices and bytes off the input,
// and ending the run loudly when a rule is broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zephran::fuzzing {

// Hands out the fuzzer's bytes front to back; past the end every choice
// is 0, so any input, however short, is a complete run.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return taken_ == size_; }

  std::uint8_t byte() { return empty() ? 0 : data_[taken_++]; }

  // A number from low to high, both included, from as few bytes as it needs.
  std::size_t number(std::size_t low, std::size_t high) {
    const std::size_t span = high - low;
    std::size_t value = 0;
    for (std::size_t reach = span; reach > 0; reach >>= 8) value = value << 8 | byte();
    return low + (span == SIZE_MAX ? value : value % (span + 1));
  }

  bool chance() { return (byte() & 1) != 0; }

  std::string bytes(std::size_t count) {
    std::string taken;
    while (taken.size() < count && !empty()) taken += static_cast<char>(byte());
    return taken;
  }

  std::string rest() { return bytes(size_ - taken_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t taken_ = 0;
};

// A broken rule ends the run as a crash, which libFuzzer keeps as an input
// that reproduces it.
[[noreturn]] inline void broken(const char* rule) {
  std::fprintf(stderr, "rule broken: %s\n", rule);
  std::abort();
}

inline void check(bool kept, const char* rule) {
  if (!kept) broken(rule);
}

}  // namespace zephran::fuzzing
