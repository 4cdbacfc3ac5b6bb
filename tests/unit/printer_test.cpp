// The printers: LpPrinter against a fake `lp` first on PATH (it records its arguments, input and
// descriptors, and can fail), and RecordingPrinter.
#include "printer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fault.h"
#include "filestore.h"
#include "harness.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The fake lp. Files in its folder choose what it does: "quit" exits before reading anything,
// "noisy" writes 200 KB on its standard error before reading, "fail" and "silentfail" fail after
// reading. Job n's input goes to job.n.
constexpr const char* kFakeLp = R"(#!/bin/sh
d="$(dirname "$0")/../log"
printf '%s\n' "$*" >> "$d/args"
out=$(readlink /proc/$$/fd/1)
echo "$out" > "$d/stdout"
for f in /proc/$$/fd/*; do readlink "$f"; done > "$d/fds"
n=$(ls "$d" | grep -c '^job\.')
if [ -f "$d/quit" ]; then echo "lp: quitting" >&2; exit 2; fi
if [ -f "$d/noisy" ]; then head -c 200000 /dev/zero | tr '\0' e >&2; fi
cat > "$d/job.$n"
if [ -f "$d/fail" ]; then printf 'lp: Error - no default destination\n' >&2; exit 1; fi
if [ -f "$d/silentfail" ]; then exit 3; fi
exit 0
)";

class LpPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory("bin");
    fs::create_directory("log");
    writeFile("bin/lp", kFakeLp);
    fs::permissions("bin/lp", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "/usr/bin:/bin";
    ::setenv("PATH", ((dir_.path() / "bin").string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

  void mode(const std::string& name) { writeFile("log/" + name, ""); }
  std::string job(int n) { return readFile("log/job." + std::to_string(n)); }

  TempDir dir_;
  std::string oldPath_;
};

template <typename Action>
std::string faultOf(Action action) {
  try {
    action();
  } catch (const Fault& fault) {
    return fault.what();
  }
  return "<no fault>";
}

TEST_F(LpPrinterTest, LinesGoOutAsUtf8GlyphsEndedByLf) {
  LpPrinter printer;
  printer.line("MATCH # 1");
  printer.line("NAME: \x84\xDB\x01");
  printer.line("");
  printer.endJob();
  EXPECT_EQ(job(0), "MATCH # 1\nNAME: \xC3\xA4\xE2\x96\x88\xE2\x98\xBA\n\n");
  EXPECT_EQ(readFile("log/args"), "-s\n");
  EXPECT_EQ(readFile("log/stdout"), "/dev/null\n");
}

TEST_F(LpPrinterTest, LinesGoOutAsUtf8GlyphsInALocaleWithoutUtf8Too) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  LpPrinter printer;
  printer.line("A\xDB\x84");
  printer.endJob();
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_EQ(job(0), "A\xE2\x96\x88\xC3\xA4\n");
}

TEST_F(LpPrinterTest, EachEndJobIsOneJobAndAnEmptyJobStartsNoLp) {
  LpPrinter printer;
  printer.endJob();
  EXPECT_EQ(readFile("log/args"), "<missing>");
  printer.line("ONE");
  printer.line("TWO");
  printer.endJob();
  printer.line("THREE");
  printer.endJob();
  EXPECT_EQ(job(0), "ONE\nTWO\n");
  EXPECT_EQ(job(1), "THREE\n");
  EXPECT_EQ(readFile("log/args"), "-s\n-s\n");
}

TEST_F(LpPrinterTest, LpGetsNoDescriptorOfTheProgram) {
  RecordingPrinter unused;
  FileStore files(unused);
  files.open(Mode::Append, 2, "DATAFILE", "answer file");
  LpPrinter printer;
  printer.line("X");
  printer.endJob();
  std::string fds = readFile("log/fds");
  EXPECT_EQ(fds.find("DATAFILE"), std::string::npos) << fds;
}

TEST_F(LpPrinterTest, AFailedJobIsAFaultWithWhatLpSaid) {
  mode("fail");
  LpPrinter printer;
  printer.line("X");
  EXPECT_EQ(faultOf([&] { printer.endJob(); }),
            "printer: lp failed: lp: Error - no default destination");
  EXPECT_EQ(job(0), "X\n");
}

TEST_F(LpPrinterTest, AFailureWithoutAMessageGivesTheStatus) {
  mode("silentfail");
  LpPrinter printer;
  printer.line("X");
  EXPECT_EQ(faultOf([&] { printer.endJob(); }), "printer: lp failed: exit status 3");
}

TEST_F(LpPrinterTest, AnLpThatStopsReadingIsAFaultAtALine) {
  mode("quit");
  LpPrinter printer;
  std::string fault = "<no fault>";
  const std::string text(100, 'L');
  for (int i = 0; i < 10000 && fault == "<no fault>"; ++i) {
    fault = faultOf([&] { printer.line(text); });
  }
  EXPECT_EQ(fault, "printer: lp stopped taking output: lp: quitting");
  EXPECT_EQ(faultOf([&] { printer.endJob(); }), "<no fault>");
}

TEST_F(LpPrinterTest, ALongJobArrivesWholeWhileLpTalksOnStandardError) {
  mode("noisy");
  LpPrinter printer;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    std::string text = "LINE " + std::to_string(i) + std::string(70, '.');
    printer.line(text);
    expected += text + "\n";
  }
  printer.endJob();
  EXPECT_EQ(job(0), expected);
}

TEST_F(LpPrinterTest, MissingLpIsAFault) {
  fs::create_directory("empty");
  ::setenv("PATH", (dir_.path() / "empty").c_str(), 1);
  LpPrinter printer;
  EXPECT_EQ(faultOf([&] { printer.line("X"); }), "printer: cannot start lp: not found on PATH");
  EXPECT_EQ(faultOf([&] { printer.endJob(); }), "<no fault>");
}

TEST_F(LpPrinterTest, AbandonAndTheDestructorHandOverWhatWasSentAndNeverThrow) {
  mode("fail");
  {
    LpPrinter printer;
    printer.line("FIRST");
    printer.abandon();
    printer.line("SECOND");
  }
  EXPECT_EQ(job(0), "FIRST\n");
  EXPECT_EQ(job(1), "SECOND\n");
}

TEST(RecordingPrinterTest, KeepsJobsAndCanRefuseLines) {
  RecordingPrinter printer;
  printer.line("A");
  printer.line("B");
  printer.endJob();
  printer.endJob();
  printer.line("C");
  EXPECT_EQ(printer.jobs(), (std::vector<std::vector<std::string>>{{"A", "B"}}));
  EXPECT_EQ(printer.current(), std::vector<std::string>{"C"});
  EXPECT_EQ(printer.allLines(), (std::vector<std::string>{"A", "B", "C"}));
  printer.failing = true;
  EXPECT_THROW(printer.line("D"), Fault);
  EXPECT_EQ(printer.allLines().size(), 3u);
}

}  // namespace
}  // namespace quill
