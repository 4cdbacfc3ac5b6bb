// The program search path: the folders of PATH, walked the one way every search here uses.
#pragma once

#include <string>
#include <vector>

namespace quill {

// The folders of PATH in order. Empty elements are left out: they would mean the current folder,
// which holds the user's data files, and a data file must never run as a program. Without PATH,
// the system's default search folders (confstr _CS_PATH).
std::vector<std::string> pathFolders();

// True when `path` is a regular file (links followed) that this process may execute.
bool isExecutableFile(const std::string& path);

}  // namespace quill
