// The pass and the copy that quill edit and quill remove share.
#include "files/line_changes.h"

#include "base/fault.h"
#include "files/checked_calls.h"
#include "files/database.h"

namespace quill {

void openSource(Source& source, const std::string& answerFile, bool dryRun, int fieldFd,
                const std::string& fieldFile) {
  if (dryRun) {
    source.plain.emplace(Mode::Input, answerFile, "answer file");
    requireTwoFiles(fieldFd, source.fd(), fieldFile, answerFile);
  } else {
    source.rewrite.emplace(answerFile, false, FieldFileOf{fieldFd, fieldFile});
  }
}

void writeNew(AnswerRewrite& rewrite, const std::vector<Change>& changes, long long size,
              const RewriteOptions& options) {
  const auto write = [&] {
    long long at = 0;
    for (const Change& change : changes) {
      copyRange(rewrite.oldFile(), at, change.from - at, rewrite.newFile(), rewrite.name(),
                rewrite.name());
      writeAll(rewrite.newFile(), change.replacement, rewrite.name());
      at = change.to;
    }
    copyRange(rewrite.oldFile(), at, size - at, rewrite.newFile(), rewrite.name(), rewrite.name());
  };
  rewrite.complete(write, !options.noBackup);
}

void noSuchLine(const std::string& answerFile, long long line, long long count) {
  throw Refusal("the answer file \"" + shownName(answerFile) + "\" has no line " +
                std::to_string(line) + ": it has " + std::to_string(count) + " line" +
                (count == 1 ? "" : "s") + "; nothing was changed");
}

}  // namespace quill
