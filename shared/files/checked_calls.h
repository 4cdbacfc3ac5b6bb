// The system calls of an all-or-nothing write, looped and turned into Faults: whole writes, syncs,
// reads at an offset, copies between files, the mode and owner a new file takes over from the one
// it replaces.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/fault.h"

namespace quill {

// Writes all of `data` (EINTR retried, short writes finished). Throws Fault naming `name`.
void writeAll(int fd, std::string_view data, const std::string& name);
// The same onto standard output, whose Fault says "standard output".
void writeToStandardOutput(std::string_view data);
// fsync. Throws Fault.
void syncFile(int fd, const std::string& name);
// The path to rename a new file to in place of the file open as `fd`, which `name` opened: `name`
// itself where it is no symbolic link, else the path the kernel found the file by
// (/proc/self/fd), every link followed, so that the rename keeps the link. Throws Fault naming
// `name` when the file has no such path any more (moved or removed meanwhile).
std::string openFilePath(int fd, const std::string& name);
// The same for the file `name` stands for now, the kernel following the links as for any open
// (so fs.protected_symlinks applies): its path, or `name` itself where it opens no file (missing,
// a dangling link, refused), for the open that follows to say why.
std::string filePathOf(const std::string& name);
// Gives the new file `fd` the owner, group and mode of `old` (the owner and group only where they
// differ). A file system that has no modes (fchmod failing with ENOSYS or EOPNOTSUPP) is let be
// where the new file's mode is the old one's already. Throws Fault: `what` ("cannot give the new
// file"), what it could not take, `name`.
void takeModeAndOwner(int fd, const struct stat& old, const std::string& what,
                      const std::string& name);

// True for the errno of an fchmod or fchown on a file system that keeps no modes or owners.
bool modesUnsupported(int err);

// The Fault of a read that found the file shorter than it was a moment before.
Fault endedEarly(const std::string& name);

// Reads `size` bytes at `offset` into `data`, or as many as the file holds there (EINTR retried,
// short reads finished), and returns how many. Throws the Fault systemFault(failure, name, errno).
std::size_t readAt(int fd, char* data, std::size_t size, long long offset,
                   const std::string& failure, const std::string& name);

// Copies `length` bytes from offset `from` of `in` onto the end of `out`. Throws Fault.
void copyRange(int in, long long from, long long length, int out, const std::string& inName,
               const std::string& outName);

}  // namespace quill
