// The temporary files a rewrite of an answer file makes beside it, and those a stopped one left:
// ".NAME.quill-new-XXXXXX" (the new file), ".NAME~.quill-backup-XXXXXX" (the backup on its way
// to NAME~), ".NAME.quill-import-XXXXXX" (import's rows, checked) and ".NAME.quill-sort-XXXXXX"
// (a sorted run of find, its name removed as soon as it is made), NAME being the file itself (a
// symbolic link followed).
#pragma once

#include <string>
#include <vector>

namespace quill {

inline constexpr const char* kNewPurpose = "new";
inline constexpr const char* kBackupPurpose = "backup";
inline constexpr const char* kImportPurpose = "import";
inline constexpr const char* kSortPurpose = "sort";

// The regular files of those names beside `path` (the answer file itself), as paths, in name
// order.
std::vector<std::string> temporariesBeside(const std::string& path);

}  // namespace quill
