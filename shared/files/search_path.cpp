// The folders of PATH, and the test for a file that can run as a program.
#include "files/search_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace quill {

// Splits PATH at its colons into folder names, in order and with repeats kept; a PATH that is set
// but empty yields no folders, not the system's default list.
std::vector<std::string> pathFolders() {
  std::string list;
  if (const char* path = std::getenv("PATH")) {
    list = path;
  } else if (const std::size_t size = ::confstr(_CS_PATH, nullptr, 0); size > 0) {
    list.resize(size);
    ::confstr(_CS_PATH, list.data(), size);
    // confstr counts the closing NUL in its size, so that last byte is cut off before the split.
    list.resize(size - 1);
  }
  std::vector<std::string> folders;
  std::string_view rest(list);
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view element = rest.substr(0, colon);
    if (!element.empty()) folders.emplace_back(element);
    if (colon == std::string_view::npos) return folders;
    rest.remove_prefix(colon + 1);
  }
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace quill
