// The hand-over: the program's own folder, the search for a program by name without regard to
// case, and the exec.
#include "handover.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quill {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program in one folder. When several names match, the one spelled exactly as asked wins,
// then the first in byte order, so the choice never depends on the order of the folder.
std::optional<std::string> findIn(std::string_view name, const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    if (equalIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(matches.begin(), matches.end(), [&](const std::string& a, const std::string& b) {
    if ((a == name) != (b == name)) return a == name;
    return a < b;
  });
  for (const std::string& match : matches) {
    std::string path = folder + "/" + match;
    if (isExecutableFile(path)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::string selfFolder() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      const auto slash = path.rfind('/');
      if (slash == std::string::npos) return {};
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> findProgram(std::string_view name, const std::string& folder,
                                       bool searchPath) {
  // A program name is one file name: nothing that could climb out of a folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  if (!folder.empty()) {
    if (auto found = findIn(name, folder)) return found;
  }
  if (!searchPath) return std::nullopt;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  // An empty element of PATH would mean the current folder, which holds the user's data files;
  // it is skipped, so a data file never runs as a program.
  std::string_view rest(path);
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view element = rest.substr(0, colon);
    if (!element.empty()) {
      if (auto found = findIn(name, std::string(element))) return found;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

bool isErrorProgram(std::string_view name) { return equalIgnoringCase(name, "error"); }

void execProgram(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  char* argv[] = {base.data(), nullptr};
  ::execv(path.c_str(), argv);
}

}  // namespace quill
