// What quill edit and quill remove share: the changed or removed lines are found in one pass
// over the answer file (locked for a rewrite, or just open for a dry run), then a new file is
// copied from the old one around them and put in its place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/answer_rewrite.h"
#include "files/open_file.h"

namespace quill {

// The options both rewrites have.
struct RewriteOptions {
  bool dryRun = false;
  bool noBackup = false;
};

// One line of the old file that the new one has otherwise: `replacement` (a whole line with its
// line end) instead of bytes [from, to), or nothing.
struct Change {
  long long from = 0;
  long long to = 0;
  std::string replacement;
};

// The answer file as the command reads it: locked for a rewrite, or just open for a dry run.
struct Source {
  std::optional<AnswerRewrite> rewrite;
  std::optional<OpenFile> plain;
  int fd() const { return rewrite ? rewrite->oldFile() : plain->descriptor(); }
};

// Opens the answer file as `dryRun` asks, and refuses it where it is the field file.
void openSource(Source& source, const std::string& answerFile, bool dryRun, int fieldFd,
                const std::string& fieldFile);

// Writes the new file: the old bytes around the changes, which are in file order, and commits.
void writeNew(AnswerRewrite& rewrite, const std::vector<Change>& changes, long long size,
              const RewriteOptions& options);

// The refusal of a line number past the file's end.
[[noreturn]] void noSuchLine(const std::string& answerFile, long long line, long long count);

}  // namespace quill
