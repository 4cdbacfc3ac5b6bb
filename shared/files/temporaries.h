// The temporary files a rewrite of an answer file makes beside it, and those a stopped one left:
// ".NAME.quill-new-XXXXXX" (the new file), ".NAME~.quill-backup-XXXXXX" (the backup on its way
// to NAME~), ".NAME.quill-import-XXXXXX" (import's rows, checked) and ".NAME.quill-sort-XXXXXX"
// (a sorted run of find, its name removed as soon as it is made), NAME being the file itself (a
// symbolic link followed); and ".OUT.quill-output-XXXXXX", the output of export -o on its way to
// OUT, locked while it is written.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quill {

inline constexpr const char* kNewPurpose = "new";
inline constexpr const char* kBackupPurpose = "backup";
inline constexpr const char* kImportPurpose = "import";
inline constexpr const char* kSortPurpose = "sort";
inline constexpr const char* kOutputPurpose = "output";

// The regular files of those names beside `path` (the answer file itself), as paths, in name
// order.
std::vector<std::string> temporariesBeside(const std::string& path);

// The regular files ".OUT.quill-output-XXXXXX" beside `path` (the output file itself) that no
// export holds locked now: those a stopped one left. In name order.
std::vector<std::string> staleOutputsBeside(const std::string& path);

// Who may not remove the file at `path`, for a message: "" when this user may (a folder it can
// write to, that does not keep others' files from it, sticky), else what stops it, as "a file of
// user "ann" (uid 1000) in a folder that keeps others' files".
std::string whyNotRemovable(const std::string& path);

// The owner of a file as a message names it: user "ann" (uid 1000), or user 1000 unnamed.
std::string ownerOf(uid_t uid);

}  // namespace quill
