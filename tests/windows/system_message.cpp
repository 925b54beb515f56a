// Prints the system's own message for a Windows error code, in UTF-8 and
// without its line end, for lists.sh to find in the builder's messages.
//   system_message.exe CODE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  wchar_t* units = nullptr;
  const DWORD count = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)), 0, reinterpret_cast<wchar_t*>(&units), 0, nullptr);
  if (count == 0) return 1;
  std::string text(static_cast<std::size_t>(count) * 4, '\0');
  const int length = WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(count), text.data(),
                                         static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(static_cast<std::size_t>(length));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
