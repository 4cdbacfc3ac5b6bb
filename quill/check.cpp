// quill check: every problem of a field file and an answer file, one line each, placed.

#include <algorithm>
#include <cstdio>
#include <string>

#include "commands.h"
#include "database.h"
#include "failure.h"
#include "item_limit.h"
#include "progress.h"
#include "record_lines.h"
#include "records.h"

namespace quill::cli {
namespace {

// Prints each problem to standard output as soon as it is added and keeps only a running count, so
// nothing is sorted or merged: lines appear in the order the checks call add.
class Problems {
 public:
  explicit Problems(const std::string& file) : file_(shownName(file)) {}
  void add(long long line, const std::string& what) {
    std::printf("%s:%lld: %s\n", file_.c_str(), line, what.c_str());
    ++count_;
  }
  long long count() const { return count_; }

 private:
  std::string file_;
  long long count_ = 0;
};

// Offsets count from 0 but are shown from 1, so offset 0 prints as "(byte 1)".
std::string atByte(long long offset) { return " (byte " + std::to_string(offset + 1) + ")"; }

// The problems every line of either file can have: its line end and an overlong item.
void lineProblems(Problems& problems, const RecordLine& line, const char* item) {
  // A negative offset means that the line has no overlong item.
  if (line.longItemOffset >= 0) {
    problems.add(line.number, std::string(item) + " longer than " + std::to_string(kMaxItemBytes) +
                                  " bytes, more than the readers hold" +
                                  atByte(line.longItemOffset));
  }
  if (line.end == LineEnd::Lf) {
    // nextOffset is where the next line starts, so one less is this line's last byte: an LF at
    // offset 4 gives nextOffset 5 and prints as byte 5.
    problems.add(line.number, "line ends in LF alone, not CR LF" + atByte(line.nextOffset - 1));
  } else if (line.end == LineEnd::None) {
    problems.add(line.number, "the last line has no line end, as after a cut-off write" +
                                  atByte(line.nextOffset - 1));
  }
}

long long checkFieldFile(OpenFile& file, const std::string& name) {
  Problems problems(name);
  RecordLines lines(file.descriptor(), name, kFieldCount, kMaxItemBytes);
  RecordLine line;
  long long count = 0;
  while (lines.next(line)) {
    // Ends as the number of the last line read, and stays 0 for an empty file.
    count = line.number;
    if (line.itemCount > 1) {
      std::string what = "a comma in field name " + std::to_string(line.number) +
                         ": the readers take it as two names and shift the ones after it";
      // The comma's place is looked up only when the line's bytes are held; otherwise the message
      // goes out without a byte.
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

long long checkAnswerFile(OpenFile& file, const std::string& name, const CommonOptions& common) {
  Progress progress(fileSize(file.descriptor()), common.quiet);
  Problems problems(name);
  RecordLines lines(file.descriptor(), name, 0, kMaxItemBytes);
  RecordLine line;
  // Lines of ten items ending in CR LF have nothing to tell: they are gone over unread.
  const LinePass clean{.crlfOnly = true, .field = -1, .value = {}};
  for (;;) {
    // Must run before each next, which then returns the line where the pass stopped.
    lines.pass(clean);
    if (!lines.next(line)) break;
    if (line.itemCount != kFieldCount) [[unlikely]] {
      problems.add(line.number, "a record of " + std::to_string(line.itemCount) + " item" +
                                    (line.itemCount == 1 ? "" : "s") + ", not 10");
    }
    if (line.end != LineEnd::CrLf || line.longItemOffset >= 0) [[unlikely]] {
      lineProblems(problems, line, "an answer");
    }
    // Reached only for lines that next returns, so the lines passed over show up in the progress
    // with the following one.
    progress.update(line.nextOffset);
  }
  return problems.count();
}

}  // namespace

int runCheck(const std::string& fieldFile, const std::string& answerFile,
             const CommonOptions& common) {
  // Stays open through the answer file's check, since requireTwoFiles needs both descriptors.
  OpenFile field(Mode::Input, fieldFile, "field file");
  long long found = checkFieldFile(field, fieldFile);
  if (!answerFile.empty()) {
    OpenFile answers(Mode::Input, answerFile, "answer file");
    requireTwoFiles(field.descriptor(), answers.descriptor(), fieldFile, answerFile);
    found += checkAnswerFile(answers, answerFile, common);
  }
  std::fflush(stdout);
  // The total only decides between two statuses; the number itself is not returned.
  return found == 0 ? kDone : kFound;
}

}  // namespace quill::cli
