// The folder a file's name lies in, and the sync of that folder that makes a new or renamed entry
// in it survive a crash.
#pragma once

#include <string>

namespace quill {

// The folder of a path: "." for a bare name, "/" for a name in the root.
std::string folderOf(const std::string& name);

// The last part of a path: the name itself for a bare name.
std::string baseName(const std::string& path);

// Syncs the folder that holds `name`. Returns 0, or the errno of a failed sync. A folder that
// cannot be opened for reading cannot be synced and is left as it is; so is one on a file system
// that cannot sync a folder (EINVAL).
int syncFolderOf(const std::string& name);

}  // namespace quill
