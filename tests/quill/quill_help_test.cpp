// quill's help: every page in 80 columns, as the manual pages are, and the command line set up
// whatever CLI11 release it is built with (a refused declaration would end every command).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

class HelpTest : public ::testing::TestWithParam<std::vector<std::string>> {
 protected:
  TempDir dir_;
};

TEST_P(HelpTest, FitsInEightyColumnsAndEndsWell) {
  const QuillResult r = runQuill(GetParam());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_NE(r.out, "");
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    // A blank after the last character is a column too, and CLI11 2.5 on ends descriptions so.
    if (!line.empty()) {
      EXPECT_NE(line.back(), ' ') << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HelpTest,
    ::testing::Values(
        std::vector<std::string>{"--help"}, std::vector<std::string>{"check", "--help"},
        std::vector<std::string>{"find", "--help"}, std::vector<std::string>{"export", "--help"},
        std::vector<std::string>{"import", "--help"}, std::vector<std::string>{"edit", "--help"},
        std::vector<std::string>{"remove", "--help"}, std::vector<std::string>{"view", "--help"},
        std::vector<std::string>{"tally", "--help"}, std::vector<std::string>{"stats", "--help"}),
    [](const auto& info) { return info.param.size() == 1 ? std::string("quill") : info.param[0]; });

// quill declares only the subcommand that the arguments begin with: each still parses as one of
// all, -q before it too, and the pages and messages that list them list every one.
TEST(CommandLine, EachSubcommandParsesAloneAndTheListsHoldThemAll) {
  TempDir dir;
  const std::vector<std::string> names = {"check",  "find",   "view",  "edit", "remove",
                                          "export", "import", "tally", "stats"};
  const QuillResult help = runQuill({"--help"});
  const QuillResult unknown = runQuill({"nosuch"});
  EXPECT_EQ(unknown.status, 2);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(help.out.find("\n  " + name + " "), std::string::npos) << help.out;
    EXPECT_NE(unknown.err.find(name), std::string::npos) << unknown.err;
    const QuillResult page = runQuill({name, "--help"});
    EXPECT_NE(page.out.find("Usage: quill " + name + " "), std::string::npos) << page.out;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{name}, std::vector<std::string>{"-q", name}}) {
      const QuillResult r = runQuill(args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err.rfind("quill: FIELDFILE is required\n", 0), 0u) << r.err;
    }
    const QuillResult version = runQuill({name, "--version"});
    EXPECT_EQ(version.out, "quill (Quillorant 2.1)\n");
  }
}

TEST(CommandLine, ArgumentsNamedAsTheHelpShowsThemAreTaken) {
  TempDir dir;
  // FIELD=VALUE is how the help names these arguments; the parser takes them whatever they hold.
  const QuillResult r = runQuill({"find", "NOFIELDS", "NOANSWERS", "NAME=REX"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("NOFIELDS"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quill::test
