/*
 * Gives the header's extern variables their single storage; numbers and buffers are zero before
 * main runs.
 */
#include "screens/state.h"

namespace zephran {

std::int16_t n = 0;
std::int16_t u = 0;
std::int16_t length = 0;
std::int16_t g = 0;

char string[buffer_size] = {};
char copy[buffer_size] = {};
char prime[buffer_size] = {};

data::TextFile fp;
data::TextFile sp;

Outcome outcome = Outcome::no_entry;
const char* word_list = nullptr;

}  // namespace zephran
