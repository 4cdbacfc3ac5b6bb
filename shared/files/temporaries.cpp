// Finding the temporaries of an answer file in its folder.
#include "files/temporaries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "files/folders.h"
#include "files/temp_file.h"

namespace quill {
namespace {

// mkostemp's six characters: letters and digits.
bool isTemporarySuffix(const std::string& name, std::size_t at) {
  if (name.size() != at + 6) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

std::vector<std::string> temporariesBeside(const std::string& path) {
  const std::string folder = folderOf(path);
  const std::string prefixes[] = {
      TempFile::prefixFor(path, kNewPurpose), TempFile::prefixFor(path + "~", kBackupPurpose),
      TempFile::prefixFor(path, kImportPurpose), TempFile::prefixFor(path, kSortPurpose)};
  std::vector<std::string> found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    for (const std::string& prefix : prefixes) {
      if (name.compare(0, prefix.size(), prefix) != 0 || !isTemporarySuffix(name, prefix.size())) {
        continue;
      }
      const std::string full = folder + "/" + name;
      struct stat st {};
      if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(full);
    }
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace quill
