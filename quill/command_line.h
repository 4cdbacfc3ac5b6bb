// quill's command line: the subcommands and their options (CLI11), and what ends quill.
#pragma once

namespace quill::cli {

// Parses the arguments, runs the subcommand and returns the exit status: 0 done, 1 problems
// found or nothing matched, 2 a usage error, refused input or any other failure (its message on
// standard error).
int run(int argc, char** argv);

}  // namespace quill::cli
