// Running the quill program as a process for its tests: arguments, standard input, and what it
// printed and returned; and the small database files the tests share.
#pragma once

#include <string>
#include <vector>

namespace quill::test {

struct QuillResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs quill with `args` in the current folder, `input` on its standard input.
QuillResult runQuill(const std::vector<std::string>& args, const std::string& input = "");

// A field file of the ten names, each then CR LF.
std::string fieldFileOf(const std::vector<std::string>& names);
// The ten names the tests' field files hold.
inline const std::vector<std::string> kNames = {"NAME", "KIND",  "BREED", "COLOUR", "AGE",
                                                "SEX",  "OWNER", "TOWN",  "VET",    "NOTE"};

}  // namespace quill::test
