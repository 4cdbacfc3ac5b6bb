// The program search of the hand-over: case-blind names, only executable regular files, the
// program's folder before PATH, the fault program's name, and the mark left for the next program.
#include "launch/handover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "env_settings.h"
#include "harness.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// Pins down how a program is looked up by name, started, and told that it was started by
// hand-over. The fixture tests build small folder trees under a temporary folder, call findProgram
// on them and compare the full path it returns, or nullopt. PATH is process-wide state, so tests
// that let the search go past the given folder first set it through EnvSettings. The mark also
// lives in the environment, and its test leaves, takes and drops it in sequence within one
// process.
void makeProgram(const fs::path& path, bool executable = true) {
  // chmod sets the mode outright, whereas a mode given at creation would be narrowed by the umask.
  test::writeFile(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

class FindProgramTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so dir_ exists before this runs and the
  // three folders start without programs.
  void SetUp() override {
    fs::create_directories(bin());
    fs::create_directories(first());
    fs::create_directories(second());
  }
  fs::path bin() const { return dir_.path() / "bin"; }
  fs::path first() const { return dir_.path() / "first"; }
  fs::path second() const { return dir_.path() / "second"; }

  test::TempDir dir_;
};

TEST_F(FindProgramTest, MatchesNamesWithoutRegardToCase) {
  makeProgram(bin() / "QX2");
  makeProgram(bin() / "QXCon");
  const struct {
    const char* asked;
    const char* found;
  } cases[] = {
      {"QX2", "QX2"}, {"qx2", "QX2"}, {"Qx2", "QX2"}, {"QXCON", "QXCon"}, {"qxcon", "QXCon"}};
  for (const auto& c : cases) {
    EXPECT_EQ(findProgram(c.asked, bin().string(), false), (bin() / c.found).string()) << c.asked;
  }
}

TEST_F(FindProgramTest, PrefersTheExactSpellingAmongSeveralMatches) {
  makeProgram(bin() / "qx2");
  makeProgram(bin() / "QX2");
  makeProgram(bin() / "Qx2");
  EXPECT_EQ(findProgram("Qx2", bin().string(), false), (bin() / "Qx2").string());
  // No file is spelled qX2, so all three match equally; 'Q' (0x51) sorts before 'q' (0x71) and 'X'
  // (0x58) before 'x' (0x78), which puts QX2 first.
  EXPECT_EQ(findProgram("qX2", bin().string(), false), (bin() / "QX2").string());  // byte order
}

TEST_F(FindProgramTest, SkipsWhatCannotRun) {
  makeProgram(bin() / "QXFIND", false);                     // not executable
  fs::create_directories(bin() / "QXSTART");                // a folder, though searchable
  makeProgram(first() / "qxfind");                          // a later match that can run
  fs::create_symlink(first() / "qxfind", bin() / "QXCON");  // a link to a program counts
  fs::create_symlink(bin() / "nowhere", bin() / "QX2");     // a dangling link does not
  EXPECT_EQ(findProgram("QXFIND", bin().string(), false), std::nullopt);
  EXPECT_EQ(findProgram("QXSTART", bin().string(), false), std::nullopt);
  // The path returned is the link's own, not that of the file it points to.
  EXPECT_EQ(findProgram("QXCON", bin().string(), false), (bin() / "QXCON").string());
  EXPECT_EQ(findProgram("QX2", bin().string(), false), std::nullopt);
  test::EnvSettings path("PATH", first().c_str());
  // The exact spelling in bin cannot run, so it must not end the search: the other spelling,
  // further on, is taken.
  EXPECT_EQ(findProgram("QXFIND", bin().string(), true), (first() / "qxfind").string());
}

TEST_F(FindProgramTest, RefusesNamesThatAreNotOneFileName) {
  makeProgram(first() / "error");
  fs::create_directories(bin() / "sub");
  makeProgram(bin() / "sub" / "error");
  test::EnvSettings path("PATH", first().c_str());
  // Joined to bin, the last two names would reach real executables, so nullopt here means the name
  // was refused and not merely unmatched.
  for (const char* name : {"", ".", "..", "sub/error", "../first/error"}) {
    EXPECT_EQ(findProgram(name, bin().string(), true), std::nullopt) << name;
  }
}

TEST_F(FindProgramTest, SearchesTheFolderThenPathInOrder) {
  makeProgram(first() / "ERROR");
  makeProgram(second() / "error");
  // The missing folder comes first to show that it is stepped over without ending the search.
  const std::string search =
      dir_.path().string() + "/missing:" + second().string() + ":" + first().string();
  test::EnvSettings path("PATH", search.c_str());
  EXPECT_EQ(findProgram("error", bin().string(), true), (second() / "error").string());

  // Folder order outranks spelling: Error in bin now wins although second holds the exact name.
  makeProgram(bin() / "Error");
  EXPECT_EQ(findProgram("error", bin().string(), true), (bin() / "Error").string());
}

TEST_F(FindProgramTest, LeavesPathAloneUnlessAsked) {
  makeProgram(first() / "QX2");
  test::EnvSettings path("PATH", first().c_str());
  EXPECT_EQ(findProgram("QX2", bin().string(), false), std::nullopt);
  EXPECT_EQ(findProgram("QX2", bin().string(), true), (first() / "QX2").string());
}

TEST_F(FindProgramTest, SkipsEmptyPathElementsSoTheCurrentFolderNeverRuns) {
  // The current folder is the temporary folder, which holds the user's files.
  makeProgram(dir_.path() / "error");
  // By Unix convention an empty element means the current folder; these values put one alone, in a
  // pair, at the start and at the end.
  for (const std::string& value :
       {std::string(""), std::string(":"), ":" + second().string(), second().string() + "::"}) {
    test::EnvSettings path("PATH", value.c_str());
    EXPECT_EQ(findProgram("error", bin().string(), true), std::nullopt) << '"' << value << '"';
  }
  test::EnvSettings noPath("PATH", nullptr);
  EXPECT_EQ(findProgram("error", bin().string(), true), std::nullopt);
}

TEST_F(FindProgramTest, FindsNothingInAMissingFolder) {
  EXPECT_EQ(findProgram("QX2", (dir_.path() / "absent").string(), false), std::nullopt);
  EXPECT_EQ(findProgram("QX2", "", false), std::nullopt);
}

TEST(HandOverTest, KnowsTheFaultProgramHoweverSpelled) {
  for (const char* name : {"error", "ERROR", "Error", "eRRoR"}) EXPECT_TRUE(isErrorProgram(name));
  // The whole name has to match, so a prefix, a longer word and a trailing space are all refused.
  for (const char* name : {"", "err", "errors", "QX2", "error "})
    EXPECT_FALSE(isErrorProgram(name));
}

TEST_F(FindProgramTest, ExecRunsTheProgramWithNoArguments) {
  const fs::path out = dir_.path() / "ran";
  test::writeFile(bin() / "QXCON", "#!/bin/sh\necho \"$#\" > '" + out.string() + "'\n");
  ::chmod((bin() / "QXCON").c_str(), 0755);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A successful exec never returns. If it fails, _exit ends the child before it can run on
    // through the remaining tests, and 127 fails the parent's status check.
    execProgram((bin() / "QXCON").string());
    ::_exit(127);
  }
  int status = 0;
  // Waiting comes before reading the output, since the script may not have written it yet.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::readFile(out), "0\n");
}

TEST_F(FindProgramTest, ExecReturnsWithTheReasonWhenItFails) {
  makeProgram(bin() / "QX2", false);
  errno = 0;
  // There is no fork here: the call is expected to fail, and a success would replace the test
  // runner itself.
  execProgram((bin() / "QX2").string());
  EXPECT_EQ(errno, EACCES);
}

TEST(HandOverTest, TheMarkHoldsOnlyForTheProcessItWasLeftForAndIsTakenAway) {
  ::unsetenv("QUILLORANT_HANDED_OVER");
  EXPECT_FALSE(takeHandOverMark());

  leaveHandOverMark();
  EXPECT_NE(std::getenv("QUILLORANT_HANDED_OVER"), nullptr);
  EXPECT_TRUE(takeHandOverMark());
  EXPECT_EQ(std::getenv("QUILLORANT_HANDED_OVER"), nullptr) << "no program started later sees it";
  // Taking the mark uses it up, so a second take finds nothing.
  EXPECT_FALSE(takeHandOverMark());

  // One set in a shell, or left for another process, is not this process's.
  for (const char* value : {"1", "", "1:0", "yes"}) {
    ::setenv("QUILLORANT_HANDED_OVER", value, 1);
    EXPECT_FALSE(takeHandOverMark()) << value;
    // A value that is refused is removed all the same.
    EXPECT_EQ(std::getenv("QUILLORANT_HANDED_OVER"), nullptr) << value;
  }

  leaveHandOverMark();
  dropHandOverMark();
  EXPECT_FALSE(takeHandOverMark());
}

TEST(HandOverTest, SelfFolderHoldsThisTestProgram) {
  const std::string folder = selfFolder();
  // This has to stop the test, because back() on an empty string is undefined.
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(fs::exists(fs::path(folder) / "unit_tests"));
}

}  // namespace
}  // namespace quill
