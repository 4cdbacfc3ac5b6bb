// The hand-over: finds a program of the system by name and execs it in place of this one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill {

// Folder of the running program (from /proc/self/exe), without a trailing slash.
std::string selfFolder();

// Finds the program `name` in `folder`, matching file names without regard to case; the file
// must be a regular executable. When `searchPath` is set and the folder has none, each folder of
// PATH is searched the same way. Returns the full path, or nothing.
std::optional<std::string> findProgram(std::string_view name, const std::string& folder,
                                       bool searchPath);

// True for the fault program's name, however it is spelled ("error", "ERROR").
bool isErrorProgram(std::string_view name);

// Execs the program at `path` with no arguments. Returns only when exec failed, with errno set.
void execProgram(const std::string& path);

}  // namespace quill
