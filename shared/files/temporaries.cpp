// Finding the temporaries of an answer file in its folder.
#include "files/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "base/fault.h"
#include "base/open_flags.h"
#include "base/owned_fd.h"
#include "files/folders.h"
#include "files/same_file.h"
#include "files/temp_file.h"

namespace quill {
namespace {

// mkostemp's six characters: letters and digits.
bool isTemporarySuffix(const std::string& name, std::size_t at) {
  // The size test comes first, so that `at` lies within the name: with ".a.csv.quill-new-" (17
  // bytes) only a name of 23 bytes goes on.
  if (name.size() != at + 6) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// The regular files beside `path` whose names are one of `prefixes` and six letters or digits.
std::vector<std::string> namedBeside(const std::string& path,
                                     const std::vector<std::string>& prefixes) {
  const std::string folder = folderOf(path);
  std::vector<std::string> found;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as one without temporaries.
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    for (const std::string& prefix : prefixes) {
      if (name.compare(0, prefix.size(), prefix) != 0 || !isTemporarySuffix(name, prefix.size())) {
        continue;
      }
      const std::string full = folder + "/" + name;
      struct stat st {};
      // lstat does not follow links, so a symbolic link with a matching name is left out.
      if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(full);
    }
  }
  ::closedir(dir);
  // readdir promises no order, so the sort is what makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::vector<std::string> temporariesBeside(const std::string& path) {
  return namedBeside(
      path,
      {TempFile::prefixFor(path, kNewPurpose), TempFile::prefixFor(path + "~", kBackupPurpose),
       TempFile::prefixFor(path, kImportPurpose), TempFile::prefixFor(path, kSortPurpose)});
}

std::vector<std::string> staleOutputsBeside(const std::string& path) {
  std::vector<std::string> stale;
  for (const std::string& found : namedBeside(path, {TempFile::prefixFor(path, kOutputPurpose)})) {
    // The name may have changed since it was listed: O_NOFOLLOW refuses a symbolic link there now,
    // and O_NONBLOCK keeps a FIFO from holding up the open.
    const OwnedFd fd(::open(found.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | kOpenBaseFlags));
    // An export under way holds its output locked.
    if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && sameFile(fd.get(), found)) {
      // Reached only with the lock taken and the name still leading to the opened file; one
      // renamed away in between fails sameFile.
      stale.push_back(found);
    }
  }
  return stale;
}

std::string ownerOf(uid_t uid) {
  // The strings of `entry` point into this buffer, so it must live until the message is built.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // An unknown user gives 0 with `found` null, so both are tested; a failed look-up also falls
  // back to the bare number.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return "user " + quotedName(found->pw_name) + " (uid " + std::to_string(uid) + ")";
  }
  return "user " + std::to_string(uid);
}

std::string whyNotRemovable(const std::string& path) {
  const std::string folder = folderOf(path);
  struct stat file {};
  struct stat dir {};
  // When either cannot be asked, the answer is "" too, as for a file that may be removed.
  if (::lstat(path.c_str(), &file) != 0 || ::stat(folder.c_str(), &dir) != 0) return {};
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "a file in a folder this user cannot write to";
  const uid_t me = ::geteuid();
  // In a sticky folder only root, the file's owner or the folder's owner may remove a file: user
  // 1000 is stopped at a file of 1001 in a folder of user 0.
  if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me && dir.st_uid != me) {
    return "a file of " + ownerOf(file.st_uid) + " in a folder that keeps others' files";
  }
  return {};
}

}  // namespace quill
