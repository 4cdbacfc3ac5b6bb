// quill check: every problem of a field file and an answer file, one line each, placed.

#include <algorithm>
#include <string>

#include "base/fault.h"
#include "commands/command.h"
#include "core/failure.h"
#include "core/output.h"
#include "core/progress.h"
#include "files/answer_rules.h"
#include "files/checked_calls.h"
#include "files/database.h"
#include "files/folders.h"
#include "files/record_lines.h"
#include "files/temporaries.h"
#include "model/item_limit.h"

namespace quill::cli {
namespace {

// The problems of one file, written to standard output through the checked output, so that a
// problem line that cannot be written is a failure and not a silent exit status.
class Problems {
 public:
  Problems(const std::string& file, Output& out) : file_(shownName(file)), out_(out) {}
  void add(long long line, const std::string& what) {
    out_.buffer() += file_ + ":" + std::to_string(line) + ": " + what + "\n";
    out_.flushIfFull();
    ++count_;
  }
  // A problem of the file as a whole, with no line.
  void add(const std::string& what) {
    out_.buffer() += file_ + ": " + what + "\n";
    out_.flushIfFull();
    ++count_;
  }
  long long count() const { return count_; }

 private:
  std::string file_;
  Output& out_;
  long long count_ = 0;
};

std::string atByte(long long offset) { return " (byte " + std::to_string(offset + 1) + ")"; }

// The problems every line of either file can have: its line end and an overlong item.
void lineProblems(Problems& problems, const RecordLine& line, const char* item) {
  if (line.longItemOffset >= 0) {
    problems.add(line.number, longItemProblem(item, line.longItemOffset));
  }
  if (line.end == LineEnd::Lf) {
    problems.add(line.number, "line ends in LF alone, not CR LF" + atByte(line.nextOffset - 1));
  } else if (line.end == LineEnd::None) {
    problems.add(line.number, "the last line has no line end, as after a cut-off write" +
                                  atByte(line.nextOffset - 1));
  }
}

long long checkFieldFile(OpenFile& file, const std::string& name, Output& out) {
  Problems problems(name, out);
  RecordLines lines(file.descriptor(), name, kFieldCount, kMaxItemBytes);
  RecordLine line;
  long long count = 0;
  while (lines.next(line)) {
    count = line.number;
    // The readers never reach a line after the tenth: only the count tells of it.
    if (line.itemCount > 1 && line.number <= kFieldCount) {
      std::string what = "a comma in field name " + std::to_string(line.number) +
                         ": the readers take it as two names and shift the ones after it";
      if (line.held) what += atByte(line.offset + static_cast<long long>(line.bytes.find(',')));
      problems.add(line.number, what);
    }
    lineProblems(problems, line, "a field name");
  }
  if (count != kFieldCount) {
    problems.add(count == 0 ? 1 : std::min<long long>(count, kFieldCount + 1),
                 "the field file has " + std::to_string(count) + " line" + (count == 1 ? "" : "s") +
                     ", not 10");
  }
  return problems.count();
}

// The temporaries a stopped rewrite left beside the answer file.
void temporaryProblems(Problems& problems, const std::string& name) {
  for (const std::string& path : temporariesBeside(filePathOf(name))) {
    const std::string stops = whyNotRemovable(path);
    if (stops.empty()) {
      problems.add("the temporary file " + quotedName(baseName(path)) +
                   " was left by a quill that was stopped; the next edit, remove or import of " +
                   "this answer file removes it");
    } else {
      problems.add("the temporary file " + quotedName(baseName(path)) +
                   " was left by a quill that was stopped, or put there; the next edit, remove " +
                   "or import of this answer file cannot remove it (" + stops + ")");
    }
  }
}

long long checkAnswerFile(OpenFile& file, const std::string& name, const CommonOptions& common,
                          Output& out) {
  Progress progress(fileSize(file.descriptor()), common.quiet);
  Problems problems(name, out);
  temporaryProblems(problems, name);
  RecordLines lines(file.descriptor(), name, 0, kMaxItemBytes);
  RecordLine line;
  // Lines of ten items ending in CR LF have nothing to tell: they are gone over unread.
  const LinePass clean{.crlfOnly = true, .field = -1, .value = {}};
  for (;;) {
    lines.pass(clean);
    if (!lines.next(line)) break;
    if (line.itemCount != kFieldCount) [[unlikely]] {
      problems.add(line.number, itemCountProblem(line.itemCount));
    }
    if (line.end != LineEnd::CrLf || line.longItemOffset >= 0) [[unlikely]] {
      lineProblems(problems, line, "an answer");
    }
    progress.update(line.nextOffset);
  }
  return problems.count();
}

struct CheckOptions {
  CommonOptions common;
  std::string fieldFile;
  std::string answerFile;  // empty: the field file alone
};

int runCheck(const CheckOptions& options) {
  const std::string& fieldFile = options.fieldFile;
  const std::string& answerFile = options.answerFile;
  const CommonOptions& common = options.common;
  Output out("-");
  OpenFile field(Mode::Input, fieldFile, "field file");
  long long found = checkFieldFile(field, fieldFile, out);
  if (!answerFile.empty()) {
    OpenFile answers(Mode::Input, answerFile, "answer file");
    requireTwoFiles(field.descriptor(), answers.descriptor(), fieldFile, answerFile);
    try {
      found += checkAnswerFile(answers, answerFile, common, out);
    } catch (...) {
      out.flush();  // the problems found before a failed read stay listed
      throw;
    }
  }
  out.commit();
  return found == 0 ? kDone : kFound;
}

}  // namespace

Command addCheck(CLI::App& app) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* sub = addSubcommand(
      app, "check", "List every problem of a field file and an answer file", options->common);
  sub->add_option("FIELDFILE", options->fieldFile, "The field file")->required();
  sub->add_option("ANSWERFILE", options->answerFile, "The answer file");
  return {sub, [options] { return runCheck(*options); }};
}

}  // namespace quill::cli
