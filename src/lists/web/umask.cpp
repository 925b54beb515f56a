// In a web page a process starts with a umask of 0777, under which every
// list would be made without any permission and could not be read back:
// the page's builder starts from the usual 022 instead.
#include <sys/stat.h>

namespace {

[[maybe_unused]] const mode_t page_umask = ::umask(022);

}  // namespace
