// The hand-over: finds a program of the system by name and execs it in place of this one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill {

// Folder of the running program (from /proc/self/exe, which Linux provides), without a trailing
// slash. Throws Fault saying why when it cannot be read.
std::string selfFolder();

// Finds the program `name` in `folder`, matching file names without regard to case; the file
// must be a regular executable. When `searchPath` is set and the folder has none, each folder of
// PATH is searched the same way. Returns the full path, or nothing.
std::optional<std::string> findProgram(std::string_view name, const std::string& folder,
                                       bool searchPath);

// True for the fault program's name, however it is spelled ("error", "ERROR").
bool isErrorProgram(std::string_view name);

// The one thing that passes from a program of the system to the next: an internal environment
// variable saying that the terminal is set up and shows the picture the program before left.
// takeHandOverMark() reads and removes it at a program's start, so no other program (`error`,
// `lp`, or any they start) inherits it; it is true only for the process the mark was left for.
bool takeHandOverMark();
// Leaves the mark for the program this process execs next (a program of the system).
void leaveHandOverMark();
// Takes the mark back when that exec failed.
void dropHandOverMark();

// Execs the program at `path` with no arguments. Returns only when exec failed, with errno set.
void execProgram(const std::string& path);

}  // namespace quill
