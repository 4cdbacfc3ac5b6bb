// What quill says and returns: output that cannot be written is a failure with a message, the
// problems check names and those it does not, the command line's own refusals and what it
// accepts, and an answer with a CR that every command takes alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

const std::string kRex = "REX,DOG,BOXER,FAWN,8,M,RAJ,LEEDS,DR JONES,\r\n";

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile("F", fieldFileOf(kNames));
    writeFile("A", kRex);
  }
  TempDir dir_;
};

// quill with standard output on /dev/full: its status and standard error.
QuillResult runOnFullDisk(const std::vector<std::string>& args) {
  QuillResult r;
  const pid_t pid = spawnProgram(QUILL_BINARY, args, "/dev/null", "/dev/full", ".quill-err");
  if (pid > 0) r.status = waitForExit(pid);
  r.err = readFile(".quill-err");
  ::unlink(".quill-err");
  return r;
}

TEST_F(ReportTest, OutputThatCannotBeWrittenIsAFailureNamingStandardOutput) {
  // Was: check exited 1 and --help 0, with every line lost and no word said; and a failed write
  // named "-".
  writeFile("A", kRex + "BAD\r\n");
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {{{"check", "F", "A"}},
                        {{"--help"}},
                        {{"check", "--help"}},
                        {{"--version"}},
                        {{"find", "F", "A", "1=REX"}},
                        {{"export", "F", "A"}},
                        {{"remove", "F", "A", "1", "-n"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const QuillResult r = runOnFullDisk(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quill: cannot write to standard output: No space left on device\n");
  }
}

TEST_F(ReportTest, CheckNamesACommaOnlyInTheTenFieldNamesTheReadersTake) {
  // Was: "a comma in field name 11" for an eleventh line, which no reader reaches.
  std::vector<std::string> names = kNames;
  names.push_back("EXTRA,LINE");
  writeFile("F", fieldFileOf(names));
  const QuillResult r = runQuill({"check", "F"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "F:11: the field file has 11 lines, not 10\n");
}

TEST_F(ReportTest, AnAnswerWithACrIsTakenAlikeByEveryCommand) {
  // Was: check passed it, find found it, export wrote it as U+266A, and import refused it back.
  writeFile("A", "A\rB,,,,,,,,,END\r\r\n");
  EXPECT_EQ(runQuill({"check", "F", "A"}).status, 0);
  EXPECT_EQ(runQuill({"find", "F", "A", "10=END\u266A", "--format", "csv"}).status, 0);
  const QuillResult exported = runQuill({"export", "F", "A"});
  ASSERT_EQ(exported.status, 0);
  EXPECT_NE(exported.out.find("A\u266AB,,,,,,,,,END\u266A\r\n"), std::string::npos);
  writeFile("B", "");
  const QuillResult imported = runQuill({"import", "F", "B"}, exported.out);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(readFile("B"), readFile("A"));
  EXPECT_EQ(runQuill({"edit", "F", "B", "1", "2=X\u266A"}).status, 0);
  EXPECT_EQ(readFile("B"), "A\rB,X\r,,,,,,,,END\r\r\n");
}

TEST_F(ReportTest, TheCommandLineSaysWhatItRefuses) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // its first line
  };
  const Case cases[] = {
      // Was: "A subcommand is required".
      {{"frob", "F", "A"},
       "quill: \"frob\" is not a subcommand of quill (check, find, export, import, edit, remove, "
       "view, tally, stats); "
       "run quill --help for more"},
      // Was: "not a number from 1 up".
      {{"find", "F", "A", "1=REX", "--limit", "99999999999999999999"},
       "quill: --limit: \"99999999999999999999\" is more than the most quill counts to "
       "(9223372036854775807)"},
      {{"find", "F", "A", "1=REX", "--limit", "0"},
       "quill: --limit: \"0\" is not a number from 1 up"},
      // Was: the last one silently kept.
      {{"edit", "F", "A", "1", "NAME=A", "2=X", "1=B"},
       "quill: field 1 is given two answers (\"NAME=A\" and \"1=B\"); nothing was changed"},
      // The view needs a terminal; standard input here is a pipe.
      {{"view", "F", "A"},
       "quill: Quillorant needs a terminal (standard input and output must be a terminal)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const QuillResult r = runQuill(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
  }
  EXPECT_EQ(readFile("A"), kRex);
}

TEST_F(ReportTest, TheCommandLineTakesTheQuietFlagFirstAndAFormatInAnyCase) {
  // Was: both refused.
  EXPECT_EQ(runQuill({"-q", "check", "F", "A"}).status, 0);
  EXPECT_EQ(runQuill({"--quiet", "-q", "check", "F", "A"}).status, 0);
  const QuillResult upper = runQuill({"find", "F", "A", "1=REX", "--format", "CSV"});
  EXPECT_EQ(upper.status, 0) << upper.err;
  EXPECT_EQ(upper.out, runQuill({"find", "F", "A", "1=REX", "--format", "csv"}).out);
  EXPECT_EQ(runQuill({"export", "F", "A", "--format", "JsonL"}).status, 0);
}

TEST_F(ReportTest, ADryRunNamesALineOfOneItemInTheSingular) {
  // Was: "this line of 1 items".
  writeFile("A", kRex + "BROKEN\r\n");
  const QuillResult r = runQuill({"remove", "F", "A", "2", "--dry-run"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "A:2: would remove this line of 1 item\n");
}

}  // namespace
}  // namespace quill::test
