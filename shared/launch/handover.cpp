// The hand-over: the program's own folder, the search for a program by name without regard to
// case, the mark that tells the next program the terminal is set up, and the exec.
#include "launch/handover.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/fault.h"
#include "files/folders.h"
#include "files/search_path.h"
#include "next.h"

namespace quill {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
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
  constexpr const char* kSelf = "/proc/self/exe";
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(kSelf, buffer.data(), buffer.size());
    if (n < 0) {
      // Linux names the running program there; without /proc the programs cannot find each
      // other.
      const int err = errno;
      throw Fault("cannot find the folder of this program: " + std::string(kSelf) + ": " +
                  reasonOf(err) + " (is /proc mounted?)");
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      const auto slash = path.rfind('/');
      if (slash == std::string::npos) {
        throw Fault("cannot find the folder of this program: " + std::string(kSelf) +
                    " names no folder");
      }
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
  for (const std::string& element : pathFolders()) {
    if (auto found = findIn(name, element)) return found;
  }
  return std::nullopt;
}

bool isErrorProgram(std::string_view name) { return equalIgnoringCase(name, kErrorProgram); }

namespace {

// The mark, its value the process id (which exec keeps) and the terminal's device: it holds only
// in the process that was handed the terminal, never in a shell or a program started later.
constexpr const char* kHandOverMark = "QUILLORANT_HANDED_OVER";

std::string markValue() {
  struct stat tty {};
  const unsigned long long device =
      ::fstat(STDOUT_FILENO, &tty) == 0 ? static_cast<unsigned long long>(tty.st_rdev) : 0;
  return std::to_string(::getpid()) + ":" + std::to_string(device);
}

}  // namespace

bool takeHandOverMark() {
  const char* value = std::getenv(kHandOverMark);
  const bool handedOver = value != nullptr && value == markValue();
  ::unsetenv(kHandOverMark);
  return handedOver;
}

void leaveHandOverMark() { ::setenv(kHandOverMark, markValue().c_str(), 1); }

void dropHandOverMark() { ::unsetenv(kHandOverMark); }

void execProgram(const std::string& path) {
  std::string base = baseName(path);
  char* argv[] = {base.data(), nullptr};
  ::execv(path.c_str(), argv);
}

}  // namespace quill
