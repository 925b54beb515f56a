#include "lists/builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "lists/list_files.h"
#include "lists/scratch_files.h"
#include "screens/state.h"

namespace zephran::lists {
namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

Failure system_failure(const std::string& what) { return Failure(what + ": " + std::strerror(errno)); }

// What the first bytes of a file that is no dictionary say it is.
struct Signature {
  std::string_view bytes;
  const char* what;
};
constexpr Signature not_text[] = {
#ifdef _WIN32
    {"\x1f\x8b", "it is compressed (gzip): uncompress it first"},
#else
    {"\x1f\x8b", "it is compressed (gzip): uncompress it first, or give it as 'zcat FILE | zephran-lists -'"},
#endif
    {"BZh", "it is compressed (bzip2): uncompress it first"},
    {"\xfd"
     "7zXZ",
     "it is compressed (xz): uncompress it first"},
    {"\x28\xb5\x2f\xfd", "it is compressed (zstd): uncompress it first"},
    {"PK\x03\x04", "it is a zip archive"},
    {"\x7f"
     "ELF",
     "it is a program"},
};

// A dictionary read line by line through a buffer of its own, so that
// memory is bounded by the longest line kept however long a line is: a
// line that outgrows longest_line is passed over as it streams past.
// Standard input is left open.
class Dictionary {
 public:
  explicit Dictionary(const std::string& path)
      : path_(path), descriptor_(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (descriptor_ < 0) throw system_failure("cannot read " + quoted(path_));
#ifdef _WIN32
    if (descriptor_ == STDIN_FILENO) _setmode(descriptor_, _O_BINARY);  // CR and Ctrl-Z are bytes like any other
#endif
  }
  ~Dictionary() {
    if (descriptor_ != STDIN_FILENO) ::close(descriptor_);
  }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // Longer lines come as too long; the rest without their LF or CR LF.
  static constexpr std::size_t longest_line = longest_entry;

  enum class Line { none, text, too_long };

  // The next line; Line::none at the end of the file. Throws Failure for a
  // read error and for a file that is not text.
  Line next_line(std::string_view& line) {
    line_.clear();
    bool too_long = false;
    for (;;) {
      if (position_ == filled_ && !refill()) {
        if (line_.empty() && !too_long) return Line::none;
        break;
      }
      const char* start = block_ + position_;
      const std::size_t available = filled_ - position_;
      const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
      const std::size_t taken = feed != nullptr ? static_cast<std::size_t>(feed - start) : available;
      // Room for the CR of a CR LF, and for a byte order mark on the first line.
      if (!too_long && line_.size() + taken <= longest_line + 4) {
        line_.append(start, taken);
      } else {
        too_long = true;
        line_.clear();
      }
      position_ += taken;
      if (feed != nullptr) {
        ++position_;
        break;
      }
    }
    std::string_view text = line_;
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (first_line_ && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
    first_line_ = false;
    if (too_long || text.size() > longest_line) return Line::too_long;
    line = text;
    return Line::text;
  }

 private:
  bool refill() {
    ssize_t count;
    do {
      count = ::read(descriptor_, block_, sizeof block_);
    } while (count < 0 && errno == EINTR);
    if (count < 0) throw system_failure("cannot read " + quoted(path_));
    if (count == 0) return false;
    if (offset_ == 0) refuse_signature(static_cast<std::size_t>(count));
    if (const void* zero = std::memchr(block_, '\0', static_cast<std::size_t>(count))) {
      const auto at = offset_ + static_cast<std::size_t>(static_cast<const char*>(zero) - block_);
      throw Failure("cannot read " + quoted(path_) + ": it is not a text file: it holds a zero byte (byte " +
                    std::to_string(at + 1) + ")");
    }
    offset_ += static_cast<std::size_t>(count);
    position_ = 0;
    filled_ = static_cast<std::size_t>(count);
    return true;
  }

  void refuse_signature(std::size_t count) const {
    const std::string_view start(block_, count);
    for (const Signature& signature : not_text) {
      if (start.starts_with(signature.bytes))
        throw Failure("cannot read " + quoted(path_) + ": it is not a text file: " + signature.what);
    }
  }

  std::string path_;
  int descriptor_;
  char block_[64 * 1024];
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  std::size_t offset_ = 0;  // of the block in the file
  std::string line_;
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
// list stays whole until the new one takes its name, and a second name for
// the old list to come back by if another one cannot be put in place. Both
// names go when it is done with, or when a signal ends the program.
class PendingList {
 public:
  PendingList(const std::string& directory, const char* name) : final_(directory + "/" + name) {
    temporary_ = directory + "/." + name + ".XXXXXX";
    {
      const SignalsHeld held;  // made and remembered as one step
      descriptor_ = make_temporary_file(temporary_.data());
      if (descriptor_ >= 0) temporary_name_.remember(temporary_.c_str());
    }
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
    if (!old_.empty()) ::unlink(old_.c_str());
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

  // A second name for the list that is there now, if there is one; a link
  // stays a link.
  void keep_old() {
    struct stat status;
    if (::lstat(final_.c_str(), &status) != 0) return;
    const std::string old = temporary_ + ".old";
    {
      const SignalsHeld held;
      if (link_file(final_.c_str(), old.c_str())) {
        old_ = old;
        old_name_.remember(old_.c_str());
      }
    }
    if (old_.empty()) throw system_failure("cannot replace " + quoted(final_));
  }

  void put_in_place() {
    if (!replace_file(temporary_.c_str(), final_.c_str())) throw system_failure("cannot replace " + quoted(final_));
    temporary_name_.forget();
    temporary_.clear();
  }

  // Undoes put_in_place: the old list back, or none if there was none.
  void put_back() {
    if (old_.empty()) {
      ::unlink(final_.c_str());
    } else if (replace_file(old_.c_str(), final_.c_str())) {
      old_name_.forget();
      old_.clear();
    }
  }

 private:
  std::string final_;
  std::string temporary_;
  std::string old_;
  ScratchName temporary_name_;
  ScratchName old_name_;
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
  try {
    for (;;) {
      const Dictionary::Line line = dictionary.next_line(word);
      if (line == Dictionary::Line::none) break;
      ++summary.lines;
      if (line == Dictionary::Line::too_long) {
        ++summary.words[static_cast<std::size_t>(Skip::too_long)];
      } else {
        take_word(word, summary);
      }
    }
  } catch (const std::bad_alloc&) {
    throw Failure("cannot read " + quoted(path) + " to its end: out of memory");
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
  for (const auto& list : pending) list->keep_old();
  // Nine renames of a few microseconds: a signal waits until all nine are
  // in place, and a rename that fails puts back those made before it.
  const SignalsHeld held;
  std::size_t placed = 0;
  try {
    for (; placed < list_count; ++placed) pending[placed]->put_in_place();
  } catch (const Failure&) {
    while (placed > 0) pending[--placed]->put_back();
    throw;
  }
}

}  // namespace zephran::lists
