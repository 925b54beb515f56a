// zephran-lists: builds ZEPHRAN's nine word lists from word-per-line
// dictionaries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/standard_descriptors.h"
#include "lists/builder.h"
#include "lists/scratch_files.h"

namespace {

using zephran::lists::ListBuilder;
using zephran::lists::Skip;

constexpr const char* program = "zephran-lists";
constexpr const char* default_dictionary = "/usr/share/dict/american-english";
constexpr int usage_error = 2;

constexpr const char* help_text =
    "Usage: zephran-lists [OPTION]... [DICTIONARY]...\n"
    "Builds ZEPHRAN's nine word lists (smallws, 4words, 5words, 6wrds, 7wrds,\n"
    "8wrds, 9wrds, 10wrds, bigwords) from dictionaries that hold one word per\n"
    "line, in UTF-8 (or UTF-16 with a byte order mark), with LF, CR LF or CR\n"
    "line ends. Without a DICTIONARY it reads /usr/share/dict/american-english;\n"
    "'-' reads standard input.\n"
    "\n"
    "Only words a typed entry can match are kept: words with a capital letter\n"
    "of any alphabet (names, acronyms) are left out, as are possessives in 's,\n"
    "repeated words, words longer than 38 bytes, empty lines, and lines with\n"
    "control characters or bytes that are not UTF-8. Each word goes into the\n"
    "list for its length in bytes. A file that is not text (a zero byte, a\n"
    "compressed file, a program) is refused, and so is one that yields no\n"
    "word. The nine lists are replaced all together or not at all,\n"
    "interrupted too.\n"
    "\n"
    "  -o, --output DIR       write the lists into DIR, which must exist\n"
    "                         (default: the current directory)\n"
    "      --user             write the lists into the folder the installed\n"
    "                         zephran command runs in: $XDG_DATA_HOME/zephran,\n"
    "                         or ~/.local/share/zephran (made if missing)\n"
    "      --keep-possessives keep words that end in 's\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n";

struct Options {
  std::string output = ".";
  bool output_given = false;
  bool user_folder = false;
  bool keep_possessives = false;
  std::vector<std::string> dictionaries;
};

int usage_failure(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, message.c_str(), program);
  return usage_error;
}

// Fills options from the command line; returns an exit status when the
// program is to end at once (help, version, a usage error), else -1.
int parse(int argc, char** argv, Options& options) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
      options.dictionaries.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      std::fputs(help_text, stdout);
      return 0;
    } else if (argument == "--version") {
      std::printf("%s %s\n", program, ZEPHRAN_VERSION);
      return 0;
    } else if (argument == "--keep-possessives") {
      options.keep_possessives = true;
    } else if (argument == "--user") {
      options.user_folder = true;
    } else if (argument == "-o" || argument == "--output") {
      if (++i == argc) return usage_failure("option '" + argument + "' needs a directory");
      options.output = argv[i];
      options.output_given = true;
    } else if (argument.starts_with("--output=")) {
      options.output = argument.substr(std::strlen("--output="));
      options.output_given = true;
    } else if (argument.starts_with("-o")) {
      options.output = argument.substr(2);
      options.output_given = true;
    } else {
      return usage_failure("unknown option '" + argument + "'");
    }
  }
  if (options.user_folder && options.output_given) return usage_failure("--user and --output name two folders");
  if (options.output.empty()) return usage_failure("the output directory is empty");
  if (options.dictionaries.empty()) options.dictionaries.push_back(default_dictionary);
  return -1;
}

// The folder the installed zephran command runs the program in, made if
// it is missing; as the XDG base directory rules have it, a relative
// XDG_DATA_HOME is ignored.
std::string user_folder() {
  std::string data_home;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    data_home = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    data_home = std::string(home) + "/.local/share";
  } else {
    throw zephran::lists::Failure("--user needs HOME or XDG_DATA_HOME to be an absolute path");
  }
  std::string folder = data_home + "/zephran";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw zephran::lists::Failure("cannot make " + folder + ": " + error.message());
  return folder;
}

void print_summary(const ListBuilder& builder, const std::string& output) {
  for (const auto& dictionary : builder.dictionaries()) {
    std::printf("%s: %zu lines, %zu words kept\n", dictionary.name.c_str(), dictionary.lines,
                dictionary.words[static_cast<std::size_t>(Skip::none)]);
    for (std::size_t reason = 1; reason < zephran::lists::skip_reasons; ++reason) {
      if (dictionary.words[reason] == 0) continue;
      std::printf("  skipped %zu %s\n", dictionary.words[reason], describe(static_cast<Skip>(reason)));
    }
  }
  std::printf("word lists in %s:\n", output.c_str());
  for (std::size_t i = 0; i < zephran::lists::list_count; ++i) {
    std::printf("  %-8s %8zu words\n", zephran::word_lists[i], builder.words_in_list(i));
  }
}

}  // namespace

int main(int argc, char** argv) {
  zephran::console::open_missing_standard_descriptors();
  Options options;
  if (const int status = parse(argc, argv, options); status >= 0) return status;
  ListBuilder builder(options.keep_possessives);
  zephran::lists::remove_scratch_files_on_signals();
  try {
    if (options.user_folder) options.output = user_folder();
    // Every dictionary is read before any list is touched.
    for (const std::string& dictionary : options.dictionaries) builder.read_dictionary(dictionary);
    builder.write_lists(options.output);
  } catch (const zephran::lists::Failure& failure) {
    std::fprintf(stderr, "%s: %s\n", program, failure.what());
    return 1;
  }
  print_summary(builder, options.output);
  return 0;
}
