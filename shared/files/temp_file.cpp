// TempFile: creating the temporary beside its target, its removal, the rename into place.
#include "files/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "base/fault.h"
#include "base/open_flags.h"
#include "files/file_calls.h"
#include "files/folders.h"

namespace quill {

// Makes a uniquely named file in the target's own folder and holds its name and descriptor until
// it takes the target's place. A non-empty path_ means the name is still to be unlinked, which the
// destructor and move assignment do; a commit empties it once the rename has worked.
std::string TempFile::prefixFor(const std::string& name, std::string_view purpose) {
  return "." + baseName(name) + ".quill-" + std::string(purpose) + "-";
}

TempFile TempFile::beside(const std::string& name, std::string_view purpose) {
  const std::string path = folderOf(name) + "/" + prefixFor(name, purpose) + "XXXXXX";
  std::vector<char> templ(path.begin(), path.end());
  templ.push_back('\0');
  int fd;
  do {
    fd = fileCalls().makeTemporary(templ.data(), kOpenBaseFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw systemFault("cannot create a temporary file beside", name, errno);
  return TempFile(templ.data(), fd);
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    removeName();
    // The other object is left with an empty path, so its destructor cannot unlink the file now
    // held here.
    path_ = std::exchange(other.path_, {});
    fd_ = std::move(other.fd_);
  }
  return *this;
}

TempFile::~TempFile() { removeName(); }

void TempFile::removeName() {
  // ENOENT too is fine: the name is gone either way.
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

void TempFile::commitAs(const std::string& target) {
  if (fileCalls().rename(path_.c_str(), target.c_str()) != 0) {
    throw systemFault("cannot rename a temporary file to", target, errno);
  }
  // Emptied before the sync, which may throw: the old name is gone by now.
  path_.clear();
  if (const int err = syncFolderOf(target))
    throw systemFault("cannot sync the folder of", target, err);
}

}  // namespace quill
