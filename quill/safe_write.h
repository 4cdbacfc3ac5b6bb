// The system calls of an all-or-nothing write, looped and turned into Faults: whole writes, syncs,
// a temporary file beside a name, the rename into place with the sync of its folder.
#pragma once

#include <string>
#include <string_view>

namespace quill::cli {

struct TempFile {
  std::string path;
  int fd = -1;
};

// Creates a new empty file, mode 0600, in the folder of `name`, named after it. Throws Fault.
TempFile createTempBeside(const std::string& name, std::string_view purpose);
// Writes all of `data` (EINTR retried, short writes finished). Throws Fault naming `name`.
void writeAll(int fd, std::string_view data, const std::string& name);
// fsync. Throws Fault.
void syncFile(int fd, const std::string& name);
// Renames `from` over `to` and syncs their folder. Throws Fault.
void renameInto(const std::string& from, const std::string& to);
// The file a name stands for: a symbolic link followed, so that a rename over it keeps the link.
std::string resolvedPath(const std::string& name);

// Copies `length` bytes from offset `from` of `in` onto the end of `out`. Throws Fault.
void copyRange(int in, long long from, long long length, int out, const std::string& inName,
               const std::string& outName);

}  // namespace quill::cli
