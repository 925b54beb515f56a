#include "lists/builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lists/replace_file.h"

namespace zephran::lists {
namespace {

#ifdef _WIN32
constexpr const char* read_mode = "rb";
#else
constexpr const char* read_mode = "re";  // closed on exec
#endif

std::string quoted(const std::string& text) { return "'" + text + "'"; }

Failure system_failure(const std::string& what) { return Failure(what + ": " + std::strerror(errno)); }

// A dictionary being read line by line; standard input is left open.
class Dictionary {
 public:
  explicit Dictionary(const std::string& path)
      : path_(path), file_(path == "-" ? stdin : std::fopen(path.c_str(), read_mode)) {
    if (file_ == nullptr) throw system_failure("cannot read " + quoted(path_));
  }
  ~Dictionary() {
    if (file_ != stdin) std::fclose(file_);
    std::free(line_);
  }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // The next line without its LF or CR LF; false at the end of the file.
  bool next_line(std::string_view& line) {
    errno = 0;
    const ssize_t count = ::getline(&line_, &capacity_, file_);
    if (count < 0) {
      if (std::ferror(file_)) throw system_failure("cannot read " + quoted(path_));
      return false;
    }
    line = std::string_view(line_, static_cast<std::size_t>(count));
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (first_line_ && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a byte order mark
    first_line_ = false;
    return true;
  }

 private:
  std::string path_;
  std::FILE* file_;
  char* line_ = nullptr;
  std::size_t capacity_ = 0;
  bool first_line_ = true;
};

std::string joined_lines(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    text += word;
    text += '\n';
  }
  return text;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// One list written under a temporary name beside its own, so that the old
// list stays whole until the new one takes its name. The temporary file is
// removed unless it was put in place.
class PendingList {
 public:
  PendingList(const std::string& directory, const char* name) : final_(directory + "/" + name) {
    temporary_ = directory + "/." + name + ".XXXXXX";
    descriptor_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
      temporary_.clear();
      throw system_failure("cannot write to " + quoted(directory));
    }
    // mkostemp makes files for the owner alone; a word list is an ordinary file.
    ::fchmod(descriptor_, 0666 & ~current_umask());
  }
  ~PendingList() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }
  PendingList(const PendingList&) = delete;
  PendingList& operator=(const PendingList&) = delete;

  void write(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t count = ::write(descriptor_, text.data() + written, text.size() - written);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) throw system_failure("cannot write " + quoted(final_));
      written += static_cast<std::size_t>(count);
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::fsync(descriptor) != 0 || ::close(descriptor) != 0) throw system_failure("cannot write " + quoted(final_));
  }

  void put_in_place() {
    const std::string failure = replace_file(temporary_, final_);
    if (!failure.empty()) throw Failure("cannot replace " + quoted(final_) + ": " + failure);
    temporary_.clear();
  }

 private:
  std::string final_;
  std::string temporary_;
  int descriptor_ = -1;
};

// Refuses a target that is no directory, or where a list's name is taken by
// a directory, before anything is written.
void check_target(const std::string& directory) {
  struct stat status;
  if (::stat(directory.c_str(), &status) != 0) throw system_failure("cannot write to " + quoted(directory));
  if (!S_ISDIR(status.st_mode)) throw Failure("cannot write to " + quoted(directory) + ": Not a directory");
  for (const char* name : word_lists) {
    const std::string path = directory + "/" + name;
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
      throw Failure("cannot replace " + quoted(path) + ": Is a directory");
  }
}

}  // namespace

void ListBuilder::read_dictionary(const std::string& path) {
  Dictionary dictionary(path);
  DictionarySummary summary{path};
  std::string_view word;
  while (dictionary.next_line(word)) {
    ++summary.lines;
    take_word(word, summary);
  }
  dictionaries_.push_back(std::move(summary));
}

void ListBuilder::take_word(std::string_view word, DictionarySummary& summary) {
  Skip verdict = judge(word, keep_possessives_);
  if (verdict == Skip::none && !seen_.emplace(word).second) verdict = Skip::repeated;
  ++summary.words[static_cast<std::size_t>(verdict)];
  if (verdict != Skip::none) return;
  // A character is a byte here, as it is to the program's entry.
  const char* name = word_list_for(static_cast<int>(word.size()) + 1);
  for (std::size_t i = 0; i < list_count; ++i) {
    if (std::strcmp(word_lists[i], name) == 0) lists_[i].emplace_back(word);
  }
}

void ListBuilder::write_lists(const std::string& directory) const {
  check_target(directory);
  std::vector<std::unique_ptr<PendingList>> pending;
  for (std::size_t i = 0; i < list_count; ++i) {
    pending.push_back(std::make_unique<PendingList>(directory, word_lists[i]));
    pending.back()->write(joined_lines(lists_[i]));
  }
  for (const auto& list : pending) list->put_in_place();
}

}  // namespace zephran::lists
